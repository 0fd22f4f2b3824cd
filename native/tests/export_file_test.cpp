// Exports on the real file system: names the page may not choose, numbered names, no file
// replaced, and nothing left behind when a write fails half way.
#include "cover/export_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using hushwave::cover::check_export_name;
using hushwave::cover::numbered_name;
using hushwave::cover::save_new_file;

namespace {

// The folder is named after the running test, so two tests do not share one. It has to be created
// inside a test body, because current_test_info() is null when no test is running.
struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("hushwave-export-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  TempDir() {
    // Clears what an aborted run under the same test name may have left, which would otherwise
    // upset the exact directory listings.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(path)) out.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order; sorting lets a test compare the whole
    // listing.
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ExportFile, NamesThatWouldChooseAFolderAreRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of each literal. Without it "a\0b.mp3" would end at the NUL
  // and arrive as plain "a".
  for (const std::string& name : {""s, "."s, ".."s, "../x.mp3"s, "a/b.mp3"s, "/etc/passwd"s, "a\\b.mp3"s,
                                  ".hidden.mp3"s, "a\0b.mp3"s, "..\\x.wav"s}) {
    EXPECT_FALSE(check_export_name(name)) << name;
  }
  // Dots inside a name are fine: "a..b.wav" passes although it contains "..", so the check cannot
  // be a plain search for two dots.
  for (const std::string& name : {"song.final-cover.mp3"s, "a..b.wav"s, "tune (2).mp3"s, "no extension"s}) {
    EXPECT_TRUE(check_export_name(name)) << name;
  }
}

TEST(ExportFile, NumberedNamesKeepTheExtension) {
  EXPECT_EQ(numbered_name("song-cover.mp3", 1), "song-cover.mp3");
  EXPECT_EQ(numbered_name("song-cover.mp3", 2), "song-cover (2).mp3");
  // The number goes before the last dot, so ".final-cover" stays part of the stem.
  EXPECT_EQ(numbered_name("song.final-cover.mp3", 3), "song.final-cover (3).mp3");
  EXPECT_EQ(numbered_name("plain", 2), "plain (2)");
}

TEST(ExportFile, AnExistingFileIsNeverReplaced) {
  TempDir dir;
  std::ofstream(dir.path / "song-cover.mp3") << "mine";
  std::ofstream(dir.path / "song-cover (2).mp3") << "mine too";
  auto saved = save_new_file(dir.path, "song-cover.mp3", {'n', 'e', 'w'});
  ASSERT_TRUE(saved) << saved.error();
  // Numbers 1 (the bare name) and 2 are taken, so the first free one is 3.
  EXPECT_EQ(*saved, dir.path / "song-cover (3).mp3");
  EXPECT_EQ(read_file(dir.path / "song-cover.mp3"), "mine");
  EXPECT_EQ(read_file(dir.path / "song-cover (2).mp3"), "mine too");
  EXPECT_EQ(read_file(*saved), "new");
  // A space sorts before a dot, which puts the numbered names ahead of the bare one.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"song-cover (2).mp3", "song-cover (3).mp3", "song-cover.mp3"}));
}

TEST(ExportFile, AWriteThatFailsHalfWayLeavesNothing) {
  TempDir dir;
  // The file size limit makes the write itself fail (EFBIG) after its first bytes are on disk.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write return an error instead.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Lowers just the soft limit, so the old value can be set again. Of the 65536 bytes written
  // below, 4096 fit.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = save_new_file(dir.path, "big-cover.wav", std::vector<std::uint8_t>(64 * 1024, 7));
  // Limit and handler belong to the whole process. They are restored before the first check on the
  // result, because a failing ASSERT returns from the test at once.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("Could not save big-cover.wav in " + dir.path.string() + ": "), std::string::npos)
      << saved.error();
  EXPECT_TRUE(dir.names().empty());
}

TEST(ExportFile, AMissingFolderIsAFailureWithItsName) {
  TempDir dir;
  auto saved = save_new_file(dir.path / "gone", "a.mp3", {'x'});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save a.mp3 in " + (dir.path / "gone").string() + ": No such file or directory");
  // The parent is still empty, so the save did not create the absent folder either.
  EXPECT_TRUE(dir.names().empty());
}
