// The capture journal on a real file system, in a private temporary folder per test.
#include "platform/linux/tap_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using hushwave::platform::linux_pulse::journal_folder_path;
using hushwave::platform::linux_pulse::journal_text;
using hushwave::platform::linux_pulse::parse_journal;
using hushwave::platform::linux_pulse::read_journal;
using hushwave::platform::linux_pulse::remove_journal;
using hushwave::platform::linux_pulse::TapJournal;
using hushwave::platform::linux_pulse::write_journal;

// Two moved entries, so that a test can erase one and still see the other kept.
const TapJournal kJournal{"hushwave_tap_41_1", "fake_speakers", true, {{7, "fake_headphones"}, {12, "fake_speakers"}}};

// Gives an empty string for a file that cannot be opened, so comparing with the expected text also
// catches a missing file.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next call reads it. Opening follows a symbolic link.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Sets or unsets environment variables for one test and puts them back after it.
class Environment {
 public:
  void set(const char* name, const std::optional<std::string>& value) {
    // Only the first set of a name saves the old value. A second one would otherwise save the
    // test's own value, and the destructor would put that back.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // Copied into a string, because the pointer from getenv may no longer hold after the setenv
      // or unsetenv below.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  // Keyed by variable name; nullopt means the variable was not set before, so it is unset again
  // rather than left empty.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Gives each test its own root folder and points XDG_RUNTIME_DIR into it, so the journal functions
// work on real files without touching the user's own. The environment goes back when env_ is
// destroyed, which is after TearDown has removed the folder.
class TapJournalFiles : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/hushwave-journal-test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    env_.set("XDG_RUNTIME_DIR", (root_ / "run").string());
    fs::create_directory(root_ / "run");
    // Sets mode 0700 whatever the umask made of the new folder.
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override { fs::remove_all(root_); }

  // SetUp does not create this folder: a test either lets write_journal create it or prepares it
  // itself.
  fs::path folder() const { return root_ / "run" / "hushwave"; }
  fs::path journal_file(int pid) const { return folder() / ("tap-" + std::to_string(pid) + ".json"); }

  fs::path root_;
  Environment env_;
};

TEST(TapJournalText, ReadsBackWhatWasWritten) {
  auto parsed = parse_journal(journal_text(kJournal));
  EXPECT_EQ(parsed.problem, "");
  EXPECT_EQ(parsed.journal, kJournal);
}

// Each damaged journal gives what it still holds, and says what was wrong; none throws.
TEST(TapJournalText, DamagedJournalsGiveWhatTheyStillHold) {
  // 100000 open brackets, which could exhaust the stack of a parser that recurses without a limit;
  // the expected result is a reported problem.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // A field of the wrong type falls back to its default while the others are kept: "yes" for
  // tookDefault gives false, but the sink and the moved streams stay. Text that is not JSON as a
  // whole gives an empty journal, even if its first fields were readable. In the row with several
  // bad entries, 4294967296 is 2^32, one more than 32 bits hold, and the problems are listed in
  // the text order of the keys, not in the order of the input.
  struct Case {
    std::string text;
    TapJournal salvaged;
    std::string problem;
  } cases[] = {
      {R"({"sink":null,"previousDefault":"s","tookDefault":true,"moved":{"7":"h"}})",
       {"", "s", true, {{7, "h"}}},
       "sink has the wrong type"},
      {R"({"sink":"t","previousDefault":null,"tookDefault":true,"moved":{"7":"h"}})",
       {"t", "", true, {{7, "h"}}},
       "previousDefault has the wrong type"},
      {R"({"sink":"t","previousDefault":"s","tookDefault":"yes","moved":{"7":"h"}})",
       {"t", "s", false, {{7, "h"}}},
       "tookDefault has the wrong type"},
      {R"({"sink":"t","previousDefault":"s","tookDefault":true,"moved":["h"]})",
       {"t", "s", true, {}},
       "moved has the wrong type"},
      {R"({"sink":"t","previousDefault":"s","tookDefault":true,"moved":{"7":null,"x":"h","4294967296":"h","8":"h"}})",
       {"t", "s", true, {{8, "h"}}},
       R"(moved entry "4294967296" is invalid, moved entry "7" is invalid, moved entry "x" is invalid)"},
      {R"({"sink":"t","moved":{}})", {"t", "", false, {}}, "previousDefault missing, tookDefault missing"},
      {R"({"sink":"t","previousDefault":"s","tookDef)", {}, "not JSON"},
      {R"([{"sink":"t"}])", {}, "not a JSON object"},
      {"", {}, "not JSON"},
      {"{\"sink\":\"\xff\xfe\"}", {}, "not JSON"},
      {deep, {}, "nested too deeply"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_journal(c.text);
    // The label is cut to 80 characters so that a failure of the deeply nested case does not flood
    // the output.
    EXPECT_EQ(parsed.journal, c.salvaged) << c.text.substr(0, 80);
    EXPECT_EQ(parsed.problem, c.problem) << c.text.substr(0, 80);
  }
}

TEST(TapJournalFolder, PrefersTheRuntimeFolderThenTheUsersCacheNeverASharedOne) {
  Environment env;
  env.set("XDG_RUNTIME_DIR", "/run/user/1");
  env.set("XDG_CACHE_HOME", "/home/u/.cache-elsewhere");
  env.set("HOME", "/home/u");
  EXPECT_EQ(*journal_folder_path(), "/run/user/1/hushwave");
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(*journal_folder_path(), "/home/u/.cache-elsewhere/hushwave");
  env.set("XDG_CACHE_HOME", "relative/cache");  // not a valid base folder
  // The relative path is passed over, not resolved against the working folder, and the choice
  // falls to .cache under HOME.
  EXPECT_EQ(*journal_folder_path(), "/home/u/.cache/hushwave");
  env.set("XDG_RUNTIME_DIR", "");
  EXPECT_EQ(*journal_folder_path(), "/home/u/.cache/hushwave");
}

TEST_F(TapJournalFiles, CreatesAPrivateFolderAndReplacesTheJournalWhole) {
  ASSERT_TRUE(write_journal(41, kJournal));
  struct stat info {};
  // lstat does not follow a link, so a link to a folder could not pass as the folder itself.
  ASSERT_EQ(::lstat(folder().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits and leaves the permissions, which must be the owner's alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(read_journal(41), kJournal);

  TapJournal changed = kJournal;
  changed.moved.erase(7);
  // The second write must replace the first completely: entry 7 would still be read back if old
  // content were merged or left behind.
  ASSERT_TRUE(write_journal(41, changed));
  EXPECT_EQ(read_journal(41), changed);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1) << "no temporary left";
  remove_journal(41);
  EXPECT_FALSE(fs::exists(journal_file(41)));
  EXPECT_EQ(read_journal(41), std::nullopt);
}

// A folder someone else prepared: nothing is written into it or through it, with a text that says why.
TEST_F(TapJournalFiles, RefusesAHostileFolderAndLeavesTheVictimUntouched) {
  // Each row prepares the folder's path in its own way; the loop then runs the same write, read
  // and remove against it. The reason is the end of the message that write_journal must give.
  struct Case {
    const char* label;
    std::function<void(const fs::path& folder, const fs::path& victim)> arrange;
    std::string reason;
  } cases[] = {
      {"world-writable",
       [](const fs::path& folder, const fs::path& victim) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
         // 41 is the number written and removed below, 42 the one read. The links at the .tmp
         // names also catch a write that goes through a temporary file.
         for (int pid : {41, 42}) {
           auto name = "tap-" + std::to_string(pid) + ".json";
           fs::create_symlink(victim, folder / name);
           fs::create_symlink(victim, folder / (name + ".tmp"));
         }
       },
       "other users can write to it"},
      {"group-writable",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         // Mode 0720: the group's write bit alone is enough for a refusal.
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write, fs::perm_options::replace);
       },
       "other users can write to it"},
      {"a link to elsewhere",
       [](const fs::path& folder, const fs::path& victim) {
         // The target is private to the owner, so its permissions give no ground for refusing;
         // only the link itself does.
         fs::create_directory(victim.parent_path() / "elsewhere");
         fs::permissions(victim.parent_path() / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_symlink(victim.parent_path() / "elsewhere", folder);
       },
       "it is a symbolic link"},
      {"a link to a file", [](const fs::path& folder, const fs::path& victim) { fs::create_symlink(victim, folder); },
       "it is a symbolic link"},
      {"a file", [](const fs::path& folder, const fs::path&) { write_text(folder, "x"); }, "it is not a folder"},
  };
  for (const auto& c : cases) {
    // Clears what the row before left at this path. If it is a link, remove_all deletes the link
    // and not its target, which is why the next line removes "elsewhere" separately.
    fs::remove_all(folder());
    fs::remove_all(root_ / "elsewhere");
    auto victim = root_ / "victim.txt";
    write_text(victim, "precious");
    c.arrange(folder(), victim);

    auto written = write_journal(41, kJournal);
    EXPECT_EQ(written.error(), "Unsafe capture journal folder " + folder().string() + ": " + c.reason + ".") << c.label;
    EXPECT_EQ(read_journal(42), std::nullopt) << c.label;
    remove_journal(41);
    EXPECT_EQ(read_text(victim), "precious") << c.label;
    // Only one row creates this folder; there it must stay empty, which shows that nothing was
    // written through the link.
    EXPECT_TRUE(!fs::exists(root_ / "elsewhere") || fs::is_empty(root_ / "elsewhere")) << c.label;
  }
}

// Inside our own folder, a link at the journal's name is replaced, never written through.
TEST_F(TapJournalFiles, ALinkAtTheJournalsNameIsNeverFollowed) {
  auto victim = root_ / "victim.txt";
  write_text(victim, "precious");
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
  fs::create_symlink(victim, journal_file(41));
  // The link's target exists and is readable, yet no journal is given.
  EXPECT_EQ(read_journal(41), std::nullopt);
  ASSERT_TRUE(write_journal(41, kJournal));
  // The name now holds a regular file of its own, so the victim below keeps its text.
  EXPECT_FALSE(fs::is_symlink(journal_file(41)));
  EXPECT_EQ(read_journal(41), kJournal);
  EXPECT_EQ(read_text(victim), "precious");
}

TEST_F(TapJournalFiles, ADamagedJournalIsSetAsideAndWhatItHoldsIsStillGiven) {
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
  const std::string text = R"({"sink":"t","previousDefault":null,"tookDefault":true,"moved":{"7":"h"}})";
  write_text(journal_file(41), text);
  // The read returns the fields that were sound, with the default for previousDefault, whose null
  // has the wrong type.
  EXPECT_EQ(read_journal(41), (TapJournal{"t", "", true, {{7, "h"}}}));
  EXPECT_FALSE(fs::exists(journal_file(41)));
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(folder())) aside.push_back(entry.path());
  // Must hold before aside[0] is used. It also shows that the damaged file was renamed and not
  // copied, with nothing else left in the folder.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].filename().string().starts_with("tap-41.json.corrupt-")) << aside[0];
  // The file set aside keeps the original bytes, including the part that could not be used.
  EXPECT_EQ(read_text(aside[0]), text);
}

}  // namespace
