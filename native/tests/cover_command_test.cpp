// `hushwave cover`: its words, and the refusals it gives before any window opens.
#include "app/cover_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using hushwave::app::check_cover_paths;
using hushwave::app::CoverOptions;
using hushwave::app::parse_cover_options;

// Two paths are required and the options may follow them. Anything that does not parse gives the
// same usage text, whatever was wrong.
TEST(CoverCommand, WordsBecomeOptionsOrTheUsage) {
  auto full = parse_cover_options({"in.flac", "/tmp/out.mp3", "--preset", "dusty", "--style", "time-stretch"});
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->input, "in.flac");
  EXPECT_EQ(full->output, "/tmp/out.mp3");
  EXPECT_EQ(full->preset_id, "dusty");
  EXPECT_EQ(full->style, "time-stretch");
  // No --format was given, so this comes from the output's extension.
  EXPECT_EQ(full->format, "mp3");

  auto by_extension = parse_cover_options({"in.mp3", "/tmp/out.wav"});
  ASSERT_TRUE(by_extension);
  EXPECT_EQ(by_extension->format, "wav");
  EXPECT_EQ(by_extension->style, "classic");
  EXPECT_EQ(by_extension->preset_id, "");
  // An explicit --format wins over the extension.
  auto forced = parse_cover_options({"in.mp3", "/tmp/out.wav", "--format", "mp3"});
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->format, "mp3");

  // Each list breaks one rule: no paths, no output, a third path, an unknown style, an unknown
  // format, an option without its value, an unknown option.
  const std::vector<std::vector<std::string>> bad{
      {},
      {"in.mp3"},
      {"in.mp3", "out.mp3", "extra"},
      {"in.mp3", "out.mp3", "--style", "fast"},
      {"in.mp3", "out.mp3", "--format", "ogg"},
      {"in.mp3", "out.mp3", "--preset"},
      {"in.mp3", "out.mp3", "--loud"},
  };
  for (const auto& words : bad) {
    auto parsed = parse_cover_options(words);
    ASSERT_FALSE(parsed) << ::testing::PrintToString(words);
    EXPECT_EQ(parsed.error(), hushwave::app::kCoverUsage);
  }
}

TEST(CoverCommand, UnreadableInputsAndUnwritableOutputsAreRefusedWithTheirNames) {
  const fs::path dir = fs::temp_directory_path() / "hushwave-cover-command";
  // Files left by an interrupted run would break the accepted case and the count at the end.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Four bytes are enough to be accepted: the check asks whether the input can be read, not
  // whether it holds sound.
  std::ofstream(dir / "in.wav") << "RIFF";
  std::ofstream(dir / "taken.mp3") << "mine";
  auto options = [&](fs::path in, fs::path out) {
    CoverOptions o;
    o.input = std::move(in);
    o.output = std::move(out);
    return o;
  };
  struct Case {
    CoverOptions options;
    std::string error;  // empty: accepted
  };
  // Each refused case has one thing wrong, so its message can only come from that check. The
  // folder given as input exists but is not a file.
  const Case cases[] = {
      {options(dir / "in.wav", dir / "out.mp3"), ""},
      {options(dir / "missing.wav", dir / "out.mp3"),
       "cannot read " + (dir / "missing.wav").string() + ": No such file or directory"},
      {options(dir, dir / "out.mp3"), "cannot read " + dir.string() + ": not a file"},
      {options(dir / "in.wav", dir / "taken.mp3"), (dir / "taken.mp3").string() + " exists already; choose a new file"},
      {options(dir / "in.wav", dir / "no" / "out.mp3"),
       "cannot write " + (dir / "no" / "out.mp3").string() + ": no folder " + (dir / "no").string()},
  };
  for (const auto& c : cases) {
    auto checked = check_cover_paths(c.options);
    // error() is read for the accepted case too and must then be empty.
    EXPECT_EQ(checked.error(), c.error) << c.options.input << " → " << c.options.output;
  }
  // The two are in.wav and taken.mp3; accepting out.mp3 must not leave it behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no probe left behind
  fs::remove_all(dir);
}

// The bar has 30 cells, so 0.5 fills 15. A fraction above 1 is held at 100%. The label is padded
// to 18 columns and the number to three, which keeps the lines equally long.
TEST(CoverCommand, TheProgressBarFillsWithTheFraction) {
  EXPECT_EQ(hushwave::app::progress_line("Encoding", 0), "Encoding          [..............................]   0%");
  EXPECT_EQ(hushwave::app::progress_line("Encoding", 0.5), "Encoding          [###############...............]  50%");
  EXPECT_EQ(hushwave::app::progress_line("Stretching", 2), "Stretching        [##############################] 100%");
}
