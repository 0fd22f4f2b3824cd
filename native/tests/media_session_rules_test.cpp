/*
 * Runs the rules behind the media session through tables of inputs and expected results: parsing
 * adapter output, turning actions into adapter arguments, splitting browser titles, choosing a
 * player and encoding Base64. The inputs are literals or hand-built MediaPlayer values, so no
 * player, browser or adapter process has to run. The tests share no state and may run in any
 * order. Adding a rule usually means adding a row to the matching table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "media_session/adapter_contract.h"
#include "media_session/base64.h"
#include "media_session/browser_titles.h"
#include "media_session/player_choice.h"

namespace {

using namespace hushwave::media_session;
using hushwave::Json;
using hushwave::platform::MediaPlayer;

TEST(AdapterContract, OutputThatIsNotARecordFallsThrough) {
  // "null", "[1]" and "42" are valid JSON but not objects, so they count as no record at all, not
  // as an empty one. The last three inputs hold invalid UTF-8: a stray 0xff, a two-byte lead
  // followed by "(", and an encoded surrogate.
  for (const char* output : {"", "  \n", "null", " null\n", "[1]", "\"text\"", "42", "{", "{\"title\": \"x\"} extra",
                             "{\"title\": \"\xff\"}", "\xc3(", "\xed\xa0\x80"}) {
    EXPECT_FALSE(parse_adapter_output(output)) << '"' << output << '"';
  }
}

TEST(AdapterContract, EmptyObjectIsTheEmptyRecordWithoutFallback) {
  auto record = parse_adapter_output(" {} \n");
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, NowPlaying{});
  // The JSON form keeps absent members as explicit nulls and zeros, so a reader always finds the
  // same ten keys.
  EXPECT_EQ(to_json(*record), Json::parse(R"({"title":null,"artist":null,"album":null,"artworkBase64":null,
      "duration":0,"elapsedTime":0,"playing":false,"appProcessId":null,"appBundleId":null,"appName":null})"));
}

TEST(AdapterContract, MembersMapByTheirTypes) {
  const char* base = R"({"title":null,"artist":null,"album":null,"artworkBase64":null,"duration":0,
      "elapsedTime":0,"playing":false,"appProcessId":null,"appBundleId":null,"appName":null})";
  // Lays the changes over the empty record, so a row names only the members that differ. A call
  // with `{}` arrives as a null Json, which update() would reject, hence the check.
  auto with = [&](Json changes) {
    Json record = Json::parse(base);
    if (!changes.is_null()) record.update(changes);
    return record;
  };
  // A member of the wrong type is ignored, not an error. A numeric elapsedTimeNow wins over
  // elapsedTime. Process ids keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2^63
  // - 1 gives -1, while 2^63 no longer fits a signed 64-bit integer and is dropped, as is the
  // float 42.0. Artwork needs both non-empty data and a MIME type.
  const std::vector<std::pair<std::string, Json>> cases = {
      {R"({"title":"Song","artist":"Band","album":"LP","playing":true,"duration":200.5})",
       with({{"title", "Song"}, {"artist", "Band"}, {"album", "LP"}, {"playing", true}, {"duration", 200.5}})},
      {R"({"title":5,"artist":["a"],"album":null,"playing":"yes","duration":"200"})", with({})},
      {R"({"elapsedTime":12.5,"elapsedTimeNow":13.1})", with({{"elapsedTime", 13.1}})},
      {R"({"elapsedTime":12.5})", with({{"elapsedTime", 12.5}})},
      {R"({"elapsedTime":12.5,"elapsedTimeNow":"13.1"})", with({{"elapsedTime", 12.5}})},
      {R"({"processIdentifier":4242})", with({{"appProcessId", 4242}})},
      {R"({"processIdentifier":-7})", with({{"appProcessId", -7}})},
      {R"({"processIdentifier":4294967297})", with({{"appProcessId", 1}})},
      {R"({"processIdentifier":9223372036854775807})", with({{"appProcessId", -1}})},
      {R"({"processIdentifier":9223372036854775808})", with({})},
      {R"({"processIdentifier":42.0})", with({})},
      {R"({"processIdentifier":"42"})", with({})},
      {R"({"artworkData":"iVBO","artworkMimeType":"image/png"})",
       with({{"artworkBase64", "data:image/png;base64,iVBO"}})},
      {R"({"artworkData":"","artworkMimeType":"image/png"})", with({})},
      {R"({"artworkData":"iVBO"})", with({})},
      {R"({"bundleIdentifier":"com.spotify.client"})",
       with({{"appBundleId", "com.spotify.client"}, {"appName", "client"}})},
      {R"({"bundleIdentifier":"spotify"})", with({{"appBundleId", "spotify"}, {"appName", "spotify"}})},
  };
  for (const auto& [output, expected] : cases) {
    auto record = parse_adapter_output(output);
    ASSERT_TRUE(record) << output;
    EXPECT_EQ(to_json(*record), expected) << output;
  }
}

TEST(AdapterContract, SeekMicrosecondsRoundAndSaturate) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // The largest 64-bit value is about 9.22e18 microseconds, so 9.2e12 seconds still converts
  // exactly while 9.3e12 stops at the limit. The clamp has to come before the conversion, because
  // casting an out-of-range double to an integer is undefined. NaN becomes 0.
  const std::pair<double, std::int64_t> cases[] = {{12.25, 12250000}, {-0.5, -500000},
                                                   {0.0000004, 0},    {0.0000006, 1},
                                                   {-0.0000006, -1},  {0.0, 0},
                                                   {std::nan(""), 0}, {1e300, kMax},
                                                   {-1e300, kMin},    {INFINITY, kMax},
                                                   {-INFINITY, kMin}, {9.3e12, kMax},
                                                   {-9.3e12, kMin},   {9.2e12, 9200000000000000000}};
  for (auto [seconds, expected] : cases) EXPECT_EQ(seek_microseconds(seconds), expected) << seconds;
}

TEST(AdapterContract, ArgumentsPerAction) {
  using V = std::vector<std::string>;
  // An empty result means there is nothing to run: an unknown action, a seek without a position,
  // or a name in the wrong case. A position given to another action, as with "next", is ignored.
  const std::tuple<const char*, std::optional<double>, std::optional<V>> cases[] = {
      {"play", std::nullopt, V{"send", "0"}},
      {"pause", std::nullopt, V{"send", "1"}},
      {"toggle", std::nullopt, V{"send", "2"}},
      {"play-pause", std::nullopt, V{"send", "2"}},
      {"next", 3.0, V{"send", "4"}},
      {"previous", std::nullopt, V{"send", "5"}},
      {"seek", 12.25, V{"seek", "12250000"}},
      {"seek", -0.5, V{"seek", "-500000"}},
      {"seek", std::nullopt, std::nullopt},
      {"stop", std::nullopt, std::nullopt},
      {"Play", std::nullopt, std::nullopt},
  };
  for (const auto& [action, seek, expected] : cases) EXPECT_EQ(adapter_arguments(action, seek), expected) << action;
}

TEST(BrowserTitles, PageTitlesBecomeTitleAndArtist) {
  using T = std::optional<TitleAndArtist>;
  // A site suffix comes off first, then exactly one " - " splits the rest; with two left, as in
  // "One - Two - Three", the whole text stays the title. Trimming comes before the split, so "Song
  // - " becomes "Song -" and has no separator any more. The first half is the title even where the
  // page puts the artist first.
  const std::pair<const char*, T> cases[] = {
      {"Artist Name - Song Name - YouTube", TitleAndArtist{"Artist Name", "Song Name"}},
      {"One - Two - Three", TitleAndArtist{"One - Two - Three", std::nullopt}},
      {"Mix | Spotify - Web Player", TitleAndArtist{"Mix", std::nullopt}},
      {"Album - YouTube Music", TitleAndArtist{"Album", std::nullopt}},
      {"Lofi Beats - Chill - SoundCloud", TitleAndArtist{"Lofi Beats", "Chill"}},
      {"  Song - Band  ", TitleAndArtist{"Song", "Band"}},
      {"Song - ", TitleAndArtist{"Song -", std::nullopt}},
      {" - Band", TitleAndArtist{"- Band", std::nullopt}},
      {"Video - Vimeo - YouTube", TitleAndArtist{"Video", "Vimeo"}},  // one suffix at most
      {"Just a page", TitleAndArtist{"Just a page", std::nullopt}},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [page, expected] : cases) EXPECT_EQ(title_and_artist(page), expected) << '"' << page << '"';
}

TEST(BrowserTitles, TargetsMatchBrowsersByPrefixEitherWay) {
  // Either string may be the longer one: "google-chrome-beta" and "google" both find Google
  // Chrome. The match starts at the first character, so "org.mozilla.firefox" finds nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"google-chrome", "Google Chrome"},
      {"google-chrome-beta", "Google Chrome"},
      {"google", "Google Chrome"},
      {"chromium-browser", "Chromium"},
      {"brave-browser", "Brave Browser"},
      {"firefox-esr", "Firefox"},
      {"microsoft-edge-dev", "Microsoft Edge"},
      {"vivaldi", "Vivaldi"},
      {"spotify", nullptr},
      {"org.mozilla.firefox", nullptr},
  };
  for (auto [target, name] : cases) {
    const auto* browser = browser_for_target(target);
    if (!name) {
      EXPECT_EQ(browser, nullptr) << target;
    } else {
      ASSERT_NE(browser, nullptr) << target;
      EXPECT_EQ(browser->name, name) << target;
    }
  }
}

TEST(BrowserTitles, WindowTitlesLoseTheBrowsersOwnSuffix) {
  // Dereferences without a check, so the ids in this table must be ones that browser_for_target()
  // knows.
  auto browser = [](const char* id) { return *browser_for_target(id); };
  // Only the browser's own suffix goes; " - YouTube" stays for title_and_artist() to handle. A
  // window without that suffix gives no page title, even if it ends in another browser's name, as
  // in the "chromium" row. Edge's suffix may hold a zero-width space after "Microsoft".
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"google-chrome", "Band - Song - YouTube - Google Chrome", "Band - Song - YouTube"},
      {"firefox", "Band - Song - YouTube \u2014 Mozilla Firefox", "Band - Song - YouTube"},
      {"firefox", "Mix - Mozilla Firefox", "Mix"},
      {"microsoft-edge", "Mix - Microsoft\u200b Edge", "Mix"},
      {"chromium", "Mix - Google Chrome", std::nullopt},
      {"vivaldi-stable", "Terminal", std::nullopt},
  };
  for (const auto& [id, window, expected] : cases)
    EXPECT_EQ(page_title_of_window(browser(id), window), expected) << window;
}

MediaPlayer player(std::string name, std::string status, std::uint64_t change) {
  MediaPlayer p;
  p.bus_name = "org.mpris.MediaPlayer2." + std::move(name);
  p.playback_status = std::move(status);
  p.last_change = change;
  return p;
}

TEST(PlayerChoice, PlayingFirstThenLatestChangeNeverOurOwn) {
  struct Case {
    std::vector<MediaPlayer> players;
    const char* chosen;  // bus-name suffix, or null
  };
  // Our own player is skipped by its exact name or that name followed by a dot, so "hushwaveish"
  // still counts. Playing beats a later change: "b" with change 1 wins over "c" with 9. Paused and
  // Stopped rank alike, so there the later change decides, and on a tie the first in the list
  // wins.
  const Case cases[] = {
      {{}, nullptr},
      {{player("hushwave", "Playing", 9)}, nullptr},
      {{player("hushwave.instance7", "Playing", 9)}, nullptr},
      {{player("hushwave", "Playing", 9), player("vlc", "Paused", 1)}, "vlc"},
      {{player("hushwaveish", "Stopped", 0)}, "hushwaveish"},
      {{player("a", "Paused", 5), player("b", "Playing", 1), player("c", "Stopped", 9)}, "b"},
      {{player("a", "Playing", 2), player("b", "Playing", 7)}, "b"},
      {{player("a", "Paused", 3), player("b", "Stopped", 8)}, "b"},
      {{player("a", "Paused", 0), player("b", "Paused", 0)}, "a"},
  };
  for (const auto& c : cases) {
    const auto* chosen = choose_player(c.players);
    if (!c.chosen) {
      EXPECT_EQ(chosen, nullptr);
    } else {
      ASSERT_NE(chosen, nullptr) << c.chosen;
      EXPECT_EQ(chosen->bus_name, std::string("org.mpris.MediaPlayer2.") + c.chosen);
    }
  }
}

TEST(PlayerChoice, BundleIdIsTheDesktopEntryElseTheBusNameSuffix) {
  auto p = player("vlc.instance42", "Playing", 0);
  EXPECT_EQ(player_bundle_id(p), "vlc.instance42");
  // An empty desktop entry counts as none, so the bus name still decides.
  p.desktop_entry = "";
  EXPECT_EQ(player_bundle_id(p), "vlc.instance42");
  p.desktop_entry = "vlc";
  EXPECT_EQ(player_bundle_id(p), "vlc");
}

TEST(Base64, Rfc4648Vectors) {
  // The last row has bytes above 0x7f, which must not be sign-extended. Its 24 bits split into 62,
  // 63, 62, 63, which are "+/+/" in the standard alphabet and would differ in the URL one.
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64_encode(bytes), text);
}

}  // namespace
