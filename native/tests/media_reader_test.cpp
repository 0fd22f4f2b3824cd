/*
 * Checks where the now-playing record comes from and where media commands go, with the child
 * runner, media session, desktop windows and clock all simulated. A read tries the adapter
 * program, then a media player, and turns to browser window titles when no player is left and the
 * target is a browser. Commands follow the same order without the browser step. The simulations
 * count or record what was asked of them, which shows that a cache was used or a later source was
 * left alone.
 */
#include "media_session/media_reader.h"

#include <gtest/gtest.h>

#include "media_session/adapter_contract.h"
#include "platform/sim/sim_media_session.h"
#include "test_host.h"

namespace {

using namespace hushwave::media_session;
using hushwave::Json;
using hushwave::platform::ChildOutcome;
using hushwave::platform::DesktopWindow;
using hushwave::platform::MediaPlayer;
using hushwave::platform::sim::SimChildRunner;
using hushwave::platform::sim::SimDesktopWindows;
using hushwave::platform::sim::SimMediaSession;
using Clock = BrowserCache::Clock;

// A playing track with every field the tests compare. The length is in microseconds, so
// 180'500'000 becomes a duration of 180.5 seconds in the record.
MediaPlayer vlc() {
  MediaPlayer p;
  p.bus_name = "org.mpris.MediaPlayer2.vlc";
  p.playback_status = "Playing";
  p.title = "Night Drive";
  p.artist = "Tape Loops";
  p.album = "Side A";
  p.length_us = 180'500'000;
  p.track_id = "/org/videolan/vlc/1";
  p.identity = "VLC media player";
  p.desktop_entry = "vlc";
  p.art_url = "file:///covers/night.png";
  return p;
}

// The reader holds pointers to the simulations and its clock reads `now` through `this`. They are
// declared before the reader so that they outlive it, and a Fixture must not be copied or moved.
// Changing `now` is how a test lets time pass.
struct Fixture {
  SimChildRunner runner;
  SimMediaSession session;
  SimDesktopWindows windows;
  Clock::time_point now{std::chrono::seconds(1000)};
  MediaReader reader;

  explicit Fixture(std::string adapter = "")
      : reader(MediaSources{.adapter_program = std::move(adapter),
                            .runner = &runner,
                            .session = &session,
                            .windows = &windows,
                            .now = [this] { return now; }}) {}

  // The key is the exact argument list without the program name, while the recorded runs begin
  // with the program.
  void adapter_answers(std::vector<std::string> args, std::optional<ChildOutcome> outcome) {
    runner.answers[std::move(args)] = {std::move(outcome)};
  }
};

TEST(MediaReader, AdapterRecordWinsUnlessItStandsForNothing) {
  struct Case {
    std::optional<ChildOutcome> outcome;  // none: the run failed (time-out)
    bool adapter_answers;
  };
  // An empty object is still an answer and hides the player. Null, no output, a non-zero exit
  // status and a failed run all pass the question on to the player, even when the output holds a
  // usable title.
  const Case cases[] = {
      {ChildOutcome{0, "{}"}, true},
      {ChildOutcome{0, R"({"title":"From adapter"})"}, true},
      {ChildOutcome{0, "null"}, false},
      {ChildOutcome{0, ""}, false},
      {ChildOutcome{3, R"({"title":"From adapter"})"}, false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    Fixture f("/opt/adapter");
    f.session.player_list = {vlc()};
    f.adapter_answers({"get", "--now"}, c.outcome);
    auto record = f.reader.now_playing(std::nullopt);
    ASSERT_TRUE(record) << record.error();
    ASSERT_EQ(f.runner.runs.size(), 1u);
    EXPECT_EQ(f.runner.runs[0], (std::vector<std::string>{"/opt/adapter", "get", "--now"}));
    if (c.adapter_answers) {
      // The empty object has no title to compare, so the check is that the player's title was not
      // used.
      EXPECT_NE(record->title, "Night Drive");
      EXPECT_TRUE(f.session.calls.empty());
    } else {
      EXPECT_EQ(record->title, "Night Drive");
    }
  }
}

TEST(MediaReader, PlayerRecordCarriesPidPositionAndPngArtwork) {
  Fixture f;
  f.session.player_list = {vlc()};
  f.session.positions["org.mpris.MediaPlayer2.vlc"] = 42.25;
  f.session.pids["org.mpris.MediaPlayer2.vlc"] = 4242;
  f.session.covers["file:///covers/night.png"] = {64, 64, std::string("\x89PNG", 4)};
  // With a player present, a target that matches nothing still gets that player's record.
  auto record = f.reader.now_playing("anything");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(to_json(*record), Json({{"title", "Night Drive"},
                                    {"artist", "Tape Loops"},
                                    {"album", "Side A"},
                                    {"artworkBase64", "data:image/png;base64,iVBORw=="},
                                    {"duration", 180.5},
                                    {"elapsedTime", 42.25},
                                    {"playing", true},
                                    {"appProcessId", 4242},
                                    {"appBundleId", "vlc"},
                                    {"appName", "VLC media player"}}));
  EXPECT_TRUE(f.runner.runs.empty());
}

TEST(MediaReader, ArtworkIsEncodedAgainOnlyWhenTrackOrSizeChanges) {
  Fixture f;
  f.session.player_list = {vlc()};
  f.session.covers["file:///covers/night.png"] = {64, 64, std::string("A")};
  f.session.covers["file:///covers/big.png"] = {128, 128, std::string("B")};
  f.session.covers["file:///covers/broken.png"] = {128, 128, std::nullopt};
  // Each call is a full read, so png_encodings tells whether the artwork came from the cache.
  auto art = [&] { return f.reader.now_playing(std::nullopt).value().artwork_base64; };

  EXPECT_EQ(art(), "data:image/png;base64,QQ==");
  EXPECT_EQ(art(), "data:image/png;base64,QQ==");
  EXPECT_EQ(f.session.png_encodings, 1);
  // The broken cover has another size than the cached one, so an encoding is tried and counted: 1
  // becomes 2. Going back to the first cover then adds nothing.
  f.session.player_list[0].art_url = "file:///covers/broken.png";
  EXPECT_EQ(art(), std::nullopt);
  f.session.player_list[0].art_url = "file:///covers/night.png";
  EXPECT_EQ(art(), "data:image/png;base64,QQ==");
  EXPECT_EQ(f.session.png_encodings, 2);  // the failure left the cache as it was
  f.session.player_list[0].art_url = "file:///covers/big.png";
  EXPECT_EQ(art(), "data:image/png;base64,Qg==");
  f.session.player_list[0].title = "Next Song";
  EXPECT_EQ(art(), "data:image/png;base64,Qg==");
  // The larger cover made it 3. The new title made it 4 although the picture was the same, because
  // a new track does not reuse old artwork.
  EXPECT_EQ(f.session.png_encodings, 4);
  f.session.player_list[0].art_url = "https://example.com/cover.png";
  EXPECT_EQ(art(), std::nullopt);
}

TEST(MediaReader, PlayerLostMidReadIsAnErrorText) {
  Fixture f;
  f.session.player_list = {vlc()};
  // Losing the player while its position is read fails the whole read, with the bus name and the
  // bus's own message, instead of giving a record without a position.
  f.session.position_failure = "Message recipient disconnected from message bus without replying";
  auto record = f.reader.now_playing(std::nullopt);
  EXPECT_EQ(record.error(),
            "The media player org.mpris.MediaPlayer2.vlc did not answer: Message recipient "
            "disconnected from message bus without replying");
}

TEST(MediaReader, BrowserWindowOnlyWithoutAnyPlayerAndCachedFor2500Ms) {
  Fixture f;
  f.windows.windows = {{11, "Old - Clip - YouTube - Google Chrome"},
                       {12, "Inbox - Mozilla Firefox"},
                       {13, "Artist Name - Song Name - YouTube - Google Chrome"}};
  // Hushwave's own player does not count as a player.
  MediaPlayer own;
  own.bus_name = "org.mpris.MediaPlayer2.hushwave";
  f.session.player_list = {own};

  // With no target, or one that is not a browser, the result is an empty record and the window
  // list is not even read.
  EXPECT_EQ(f.reader.now_playing(std::nullopt).value(), NowPlaying{});
  EXPECT_EQ(f.reader.now_playing("spotify").value(), NowPlaying{});
  EXPECT_EQ(f.windows.reads, 0);

  // Two windows end in Google Chrome and the later one, 13, is used. Its title is split at the
  // dashes: the first part becomes the title and the second the artist, whatever the words say.
  auto record = f.reader.now_playing("google-chrome").value();
  EXPECT_EQ(to_json(record), Json({{"title", "Artist Name"},
                                   {"artist", "Song Name"},
                                   {"album", nullptr},
                                   {"artworkBase64", nullptr},
                                   {"duration", 0},
                                   {"elapsedTime", 0},
                                   {"playing", true},
                                   {"appProcessId", 13},
                                   {"appBundleId", "google-chrome"},
                                   {"appName", "Google Chrome"}}));
  // One millisecond before the limit the record is still served, although its window is gone. The
  // beta name shares the Chrome record.
  f.now += std::chrono::milliseconds(2499);
  f.windows.windows.pop_back();
  EXPECT_EQ(f.reader.now_playing("google-chrome-beta").value(), record);
  EXPECT_EQ(f.windows.reads, 1);
  // Another browser is not served from Chrome's record.
  EXPECT_EQ(f.reader.now_playing("firefox").value().title, "Inbox");
  EXPECT_EQ(f.windows.reads, 2);
  // A failed read keeps the old record in the cache.
  f.now += std::chrono::milliseconds(2500);
  // At exactly 2500 ms the Firefox record has expired, so this is read number 3, and it fails. The
  // next call reads again, which makes 4.
  f.windows.display = false;
  EXPECT_EQ(f.reader.now_playing("firefox").value(), NowPlaying{});
  f.windows.display = true;
  EXPECT_EQ(f.reader.now_playing("firefox").value().title, "Inbox");
  EXPECT_EQ(f.windows.reads, 4);

  f.session.player_list.push_back(vlc());
  // Once a real player appears it wins, even when the target is a browser.
  EXPECT_EQ(f.reader.now_playing("google-chrome").value().title, "Night Drive");
}

TEST(MediaReader, CommandsGoToTheAdapterFirstThenToTheChosenPlayer) {
  const std::string no_session = " failed \u2014 no active media session";
  struct Case {
    const char* action;
    std::optional<double> seek;
    bool adapter_succeeds;
    bool has_player;
    const char* error;        // null: success
    const char* player_call;  // null: none
  };
  // Where the adapter succeeds the player gets no call. A seek without a time and an unknown
  // action are refused although both adapter and player are there. For the player, 12.25 seconds
  // becomes 12250000 microseconds, sent together with the track id.
  const Case cases[] = {
      {"play", std::nullopt, true, true, nullptr, nullptr},
      {"seek", 12.25, true, true, nullptr, nullptr},
      {"play", std::nullopt, false, true, nullptr, "Play org.mpris.MediaPlayer2.vlc"},
      {"pause", std::nullopt, false, true, nullptr, "Pause org.mpris.MediaPlayer2.vlc"},
      {"toggle", std::nullopt, false, true, nullptr, "PlayPause org.mpris.MediaPlayer2.vlc"},
      {"play-pause", std::nullopt, false, true, nullptr, "PlayPause org.mpris.MediaPlayer2.vlc"},
      {"next", std::nullopt, false, true, nullptr, "Next org.mpris.MediaPlayer2.vlc"},
      {"previous", std::nullopt, false, true, nullptr, "Previous org.mpris.MediaPlayer2.vlc"},
      {"seek", 12.25, false, true, nullptr, "SetPosition org.mpris.MediaPlayer2.vlc /org/videolan/vlc/1 12250000"},
      {"seek", std::nullopt, true, true, "seek requires a seekTime parameter", nullptr},
      {"stop", std::nullopt, true, true, "Unknown media command: stop", nullptr},
      {"next", std::nullopt, false, false, "Media command 'next'", nullptr},
      {"seek", -0.5, false, false, "Media command 'seek'", nullptr},
  };
  for (const auto& c : cases) {
    Fixture f("/opt/adapter");
    if (c.has_player) f.session.player_list = {vlc()};
    if (auto args = adapter_arguments(c.action, c.seek)) {
      // The missing outcome stands for a run that failed, which sends the command on to the
      // player.
      f.adapter_answers(*args, c.adapter_succeeds ? std::optional(ChildOutcome{0, ""}) : std::nullopt);
    }
    auto done = f.reader.command(c.action, c.seek);
    if (c.error) {
      std::string expected = c.error;
      // Expands the short texts in the table to the full message; the other errors are compared as
      // written.
      if (expected.starts_with("Media command")) expected += no_session;
      EXPECT_EQ(done.error(), expected) << c.action;
    } else {
      // The text after << is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(done) << c.action << ": " << done.error();
    }
    EXPECT_EQ(f.session.calls, c.player_call ? std::vector<std::string>{c.player_call} : std::vector<std::string>{})
        << c.action;
  }
}

TEST(MediaReader, RefusedCommandIsTheNoSessionText) {
  Fixture f;
  f.session.player_list = {vlc()};
  // Unlike a failed read, a refused command hides the bus message behind the general text.
  f.session.call_failure = "Timeout was reached";
  EXPECT_EQ(f.reader.command("next", std::nullopt).error(),
            "Media command 'next' failed \u2014 no active media session");
}

TEST(MediaSessionCommands, ArgumentsAreDecodedStrictly) {
  hushwave::testing::TestHost host;
  // A null target counts as no target, and a null seekTime below as a missing one. Values of the
  // wrong type are refused, not converted.
  EXPECT_EQ(host.call("get_now_playing", {{"captureTargetBundleId", nullptr}}).value, to_json(NowPlaying{}));
  EXPECT_FALSE(host.call("get_now_playing", {{"captureTargetBundleId", {{"a", Json::array()}}}}).ok);
  EXPECT_FALSE(host.call("media_command", {{"action", 5}}).ok);
  EXPECT_FALSE(host.call("media_command", {{"action", "seek"}, {"seekTime", "soon"}}).ok);
  EXPECT_EQ(host.call("media_command", {{"action", "seek"}, {"seekTime", nullptr}}).error,
            "seek requires a seekTime parameter");
  EXPECT_EQ(host.call("media_command", {{"action", "stop"}}).error, "Unknown media command: stop");
}

}  // namespace
