/*
 * Checks how a list of running processes becomes the list of things a user can capture. The
 * parsing and cleaning helpers are tested alone on small text tables. The last two tests then fill
 * a simulated backend's process list and run it through list_capture_targets, which applies the
 * filters and the cleaning together.
 */
#include <gtest/gtest.h>

#include "capture/targets.h"
#include "platform/sim/sim_audio.h"

namespace {

using hushwave::capture::base64;
using hushwave::capture::clean_bundle_id;
using hushwave::capture::clean_display_name;
using hushwave::capture::list_capture_targets;
using hushwave::capture::parse_object_id;
using hushwave::capture::parse_pid;
using hushwave::platform::sim::SimProcess;
using hushwave::platform::sim::SimProcessTapBackend;

// The whole text must be a decimal int32 with at most one sign. A leading space, a trailing letter
// or a value one past 2147483647 gives nullopt, never a partial or wrapped number.
TEST(CaptureTargetParsing, PidTexts) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> pid;
  } cases[] = {{"123", 123},
               {"+7", 7},
               {"-5", -5},
               {"", std::nullopt},
               {"+", std::nullopt},
               {"-", std::nullopt},
               {"12a", std::nullopt},
               {"abc", std::nullopt},
               {"+-3", std::nullopt},
               {" 1", std::nullopt},
               {"2147483647", 2147483647},
               {"2147483648", std::nullopt}};
  // The quotes make the empty text and the one with a leading space visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(parse_pid(c.text), c.pid) << '"' << c.text << '"';
}

// Object ids use the full unsigned 32-bit range, so 4294967295 is still valid and a minus sign is
// refused instead of wrapping round.
TEST(CaptureTargetParsing, ObjectIdTexts) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> id;
  } cases[] = {{"42", 42u},
               {"+42", 42u},
               {"-1", std::nullopt},
               {"", std::nullopt},
               {"+", std::nullopt},
               {"4294967295", 4294967295u},
               {"4294967296", std::nullopt},
               {"1x", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_object_id(c.text), c.id) << '"' << c.text << '"';
}

TEST(CaptureTargetCleaning, BundleSuffixesAndNameParts) {
  EXPECT_EQ(clean_bundle_id("com.example.app.helper.helper"), "com.example.app");
  // ".helper" goes before ".Helper": one left in front of a removed ".Helper" stays.
  EXPECT_EQ(clean_bundle_id("com.example.app.helper.Helper"), "com.example.app.helper");
  // Here the outer ".helper" goes first and uncovers ".Helper", which then goes too.
  EXPECT_EQ(clean_bundle_id("com.example.app.Helper.helper"), "com.example.app");
  // Only the two spellings are suffixes; other capitals stay.
  EXPECT_EQ(clean_bundle_id("com.example.app.HELPER"), "com.example.app.HELPER");
  EXPECT_EQ(clean_display_name("Browser Helper (Renderer)"), "Browser");
  EXPECT_EQ(clean_display_name("  Tool Helper (GPU) Helper  "), "Tool");
  // The helper part is cut out wherever it stands, not just at the end, so the "x" behind it
  // closes up to "Playerx".
  EXPECT_EQ(clean_display_name("Player Helper (Plugin)x"), "Playerx");
  EXPECT_EQ(clean_display_name("helper"), "helper");
}

TEST(CaptureTargetCleaning, Base64MatchesTheStandardAlphabetAndPadding) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  // The bits regroup as 62, 63, 63, 62, which reaches the alphabet's last two characters, "+" and
  // "/".
  EXPECT_EQ(base64(std::string("\xfb\xff\xfe", 3)), "+//+");
}

TEST(CaptureTargetList, WithNothingPlayingOnlyTheSystemEntry) {
  SimProcessTapBackend backend;
  auto list = list_capture_targets(backend);
  ASSERT_EQ(list.size(), 1u);
  // The whole object is compared, so unknown values must be present as null, not left out.
  EXPECT_EQ(to_json(list[0]), (hushwave::Json{{"id", "system"},
                                              {"kind", "system"},
                                              {"name", "Entire System"},
                                              {"bundleId", nullptr},
                                              {"processId", nullptr},
                                              {"isCurrentProcess", false},
                                              {"iconBase64", nullptr}}));
}

// Target ids are built from the second number, the pid; the first does not show up in the result.
TEST(CaptureTargetList, FiltersDedupesCleansAndKeepsPlatformOrder) {
  SimProcessTapBackend backend;
  auto& p = backend.processes;
  // Shares pid 300 with the fifth entry. Both clean to the same name and bundle id, but only this
  // one has an icon, so the icon check below proves that the first entry wins.
  p.push_back({1, 300, true, "org.example.Browser.helper", {}, "Browser Helper (Renderer)", "PNG!"});
  p.push_back({2, backend.own_pid, true, HUSHWAVE_APP_ID, {}, "hushwave", {}});   // ourselves
  p.push_back({3, 400, false, "org.example.Quiet", {}, "quiet", {}});             // not playing
  p.push_back({4, 500, std::nullopt, "org.example.Unknown", {}, "unknown", {}});  // query fails
  p.push_back({5, 300, true, "org.example.Browser", {}, "Browser", {}});          // same pid again
  p.push_back({6, 600, true, "Org.PipeWire.Daemon", {}, "daemon", {}});           // excluded bundle
  p.push_back({7, 700, true, {}, {}, "my-pulseaudio-helper", {}});                // excluded name
  p.push_back({8, 800, true, {}, {}, {}, "PNG"});                                 // nothing known
  p.push_back({9, 900, true, {}, "org.example.Player", {}, "PNG"});               // bundle by pid only
  p.push_back({10, -1, true, "org.example.NoPid", {}, "nopid", {}});

  auto list = list_capture_targets(backend);
  std::vector<std::string> ids, names;
  for (const auto& t : list) {
    ids.push_back(t.id);
    names.push_back(t.name);
  }
  // Ten processes go in and three come out behind the system entry, still in the order they were
  // added.
  EXPECT_EQ(ids, (std::vector<std::string>{"system", "pid:300", "pid:800", "pid:900"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Entire System", "Browser", "Process 800", "org.example.Player"}));
  EXPECT_EQ(list[1].bundle_id, "org.example.Browser");
  EXPECT_EQ(list[1].process_id, 300);
  EXPECT_EQ(list[1].icon_base64, "data:image/png;base64," + base64("PNG!"));
  EXPECT_EQ(list[2].bundle_id, std::nullopt);
  EXPECT_EQ(list[2].icon_base64, std::nullopt) << "no icon without a bundle id";
  EXPECT_EQ(list[3].bundle_id, "org.example.Player");
}

}  // namespace
