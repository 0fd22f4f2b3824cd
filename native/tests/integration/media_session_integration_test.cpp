// The media session through the real host (`hushwave invoke`) on the private session bus of
// scripts/test-env: the test MPRIS player for the desktop's players, fixture scripts for the
// media adapter, and playerctl on Hushwave's own player.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/subprocess.h"

namespace {

namespace fs = std::filesystem;
using hushwave::testing::Child;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// A 2×3 RGBA PNG.
constexpr const char* kCoverBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAYAAAC56t6BAAAAEUlEQVR4nGM4kWL0H4QZMBgAvi8OLyNMOpQAAAAASUVORK5CYII=";

// Gives each test a temporary folder for its scripts, images and call logs, and clears the adapter
// variable before and after, so that one test's adapter cannot answer in the next.
class MediaSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || !std::getenv("HUSHWAVE_TEST_ENV")) {
      // Never against the developer's own desktop: its players would answer.
      if (std::getenv("CI")) FAIL() << "no private session bus: run the tests under scripts/test-env";
      GTEST_SKIP() << "no private session bus: run the tests under scripts/test-env";
    }
    char pattern[] = "/tmp/hushwave-media-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::unsetenv("HUSHWAVE_MEDIA_ADAPTER");
  }
  void TearDown() override {
    ::unsetenv("HUSHWAVE_MEDIA_ADAPTER");
    // GoogleTest runs TearDown even when SetUp skipped or failed, and then the folder may not have
    // been made and dir_ is still empty.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A test player owning org.mpris.MediaPlayer2.NAME, ready on return.
  std::unique_ptr<Child> player(const std::string& name, std::vector<std::string> extra = {}) {
    // The calls file is named after the player, so received() finds the log of a player by the
    // same name.
    std::vector<std::string> argv{HUSHWAVE_TEST_MPRIS_PLAYER, "--name", name, "--calls", calls(name).string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto child = std::make_unique<Child>(argv, false, true);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. Waiting for this line keeps a host from looking for the player
    // too early.
    EXPECT_EQ(child->read_line(10s), "ready");
    return child;
  }
  fs::path calls(const std::string& name) const { return dir_ / (name + ".jsonl"); }
  // Reads the log afresh at each call. A player that has logged nothing gives an empty list,
  // whether or not its file exists.
  std::vector<Json> received(const std::string& name) const {
    std::vector<Json> lines;
    std::ifstream in(calls(name));
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
  }

  // Runs request lines through one headless host; its answers in order.
  static std::vector<Json> invoke(const std::vector<Json>& requests) {
    Child host({HUSHWAVE_EXE, "invoke"}, true, true);
    for (const auto& r : requests) host.write(r.dump() + "\n");
    // The end of input tells the host that no more requests follow, so it can finish and the loop
    // below runs out of lines. Without it the host would keep waiting, and the loop would end only
    // after its 30 seconds.
    host.close_input();
    std::vector<Json> answers;
    while (auto line = host.read_line(30s)) answers.push_back(Json::parse(*line));
    // The count catches both a missing answer and an extra one, which matters because callers
    // match answers to requests by position.
    EXPECT_EQ(answers.size(), requests.size());
    return answers;
  }
  // Starts a new host each time, so nothing is remembered between two readings and a changed
  // adapter variable takes effect. With no answer at all, at(0) throws and the test fails.
  static Json now_playing() {
    return invoke({{{"cmd", "get_now_playing"}, {"args", {{"captureTargetBundleId", nullptr}}}}}).at(0);
  }
  // Only builds the request. The seek time is in seconds and stays null for the actions that take
  // none.
  static Json command(const std::string& action, Json seek = nullptr) {
    return {{"cmd", "media_command"}, {"args", {{"action", action}, {"seekTime", seek}}}};
  }

  fs::path script(const std::string& name, const std::string& body) {
    auto path = dir_ / name;
    // The stream is a temporary that closes at the end of this statement. That matters because
    // Linux refuses to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  fs::path dir_;
};

// What the host answers when nothing is playing. The JSON library compares numbers by value, so a
// host that writes 0.0 for a duration still equals the 0 here.
Json empty_record() {
  return Json::parse(R"({"title":null,"artist":null,"album":null,"artworkBase64":null,"duration":0,
      "elapsedTime":0,"playing":false,"appProcessId":null,"appBundleId":null,"appName":null})");
}

// Width and height from a PNG data URL's header.
std::pair<int, int> png_size(const std::string& url) {
  // Failures come back as impossible sizes rather than exceptions: -1 for text that is not a PNG
  // data URL, -2 for decoded bytes that are not a PNG.
  const std::string prefix = "data:image/png;base64,";
  if (url.rfind(prefix, 0) != 0) return {-1, -1};
  gsize size = 0;
  guchar* bytes = g_base64_decode(url.c_str() + prefix.size(), &size);
  std::string png(reinterpret_cast<char*>(bytes), size);
  g_free(bytes);
  // A PNG opens with 8 signature bytes, then the 4-byte length and 4-byte type of its header
  // chunk. Width therefore starts at byte 16 and height at byte 20, and 24 bytes are the least
  // that hold both.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {-2, -2};
  // Big-endian, as PNG stores its numbers: 00 00 00 02 gives 2. The casts keep a byte of 0x80 or
  // more from being sign-extended where char is signed.
  auto be32 = [&](std::size_t at) {
    return (std::uint8_t(png[at]) << 24) | (std::uint8_t(png[at + 1]) << 16) | (std::uint8_t(png[at + 2]) << 8) |
           std::uint8_t(png[at + 3]);
  };
  return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

TEST_F(MediaSession, PlayerTrackPositionPidAndArtworkAndEveryCommandReachesIt) {
  // Before any player is started the answer is still a success, with the empty record as its
  // value.
  EXPECT_EQ(now_playing(), (Json{{"cmd", "get_now_playing"}, {"ok", true}, {"value", empty_record()}}));

  gsize size = 0;
  guchar* bytes = g_base64_decode(kCoverBase64, &size);
  std::ofstream(dir_ / "cover.png", std::ios::binary).write(reinterpret_cast<char*>(bytes), static_cast<long>(size));
  g_free(bytes);
  // The player takes its times in microseconds and the host answers in seconds, so 200000000
  // becomes 200 and 42500000 becomes 42.5 in the record below.
  auto test_player = player(
      "testplayer", {"--title", "Night Drive", "--artist", "Tape Loops", "--album", "Side A", "--length-us",
                     "200000000", "--position-us", "42500000", "--art-url", "file://" + (dir_ / "cover.png").string(),
                     "--identity", "Test Player", "--desktop-entry", "testplayer-app", "--status", "Playing"});
  auto record = now_playing();
  ASSERT_TRUE(record["ok"]) << record.dump();
  auto value = record["value"];
  EXPECT_EQ(png_size(value["artworkBase64"].get<std::string>()), std::make_pair(2, 3));
  // The artwork is judged by its decoded size alone, then removed so that the remaining fields can
  // be compared in one go.
  value.erase("artworkBase64");
  EXPECT_EQ(value, (Json{{"title", "Night Drive"},
                         {"artist", "Tape Loops"},
                         {"album", "Side A"},
                         {"duration", 200},
                         {"elapsedTime", 42.5},
                         {"playing", true},
                         {"appProcessId", test_player->pid()},
                         {"appBundleId", "testplayer-app"},
                         {"appName", "Test Player"}}));

  auto answers = invoke({command("play"), command("pause"), command("toggle"), command("play-pause"), command("next"),
                         command("previous"), command("seek", 12.25), command("stop")});
  // Stops one short of the end because the last request, "stop", is meant to fail. Writing i + 1
  // also keeps an empty list from wrapping around, as size() - 1 would.
  for (std::size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_TRUE(answers[i]["ok"]) << answers[i].dump();
  EXPECT_EQ(answers.back()["error"], "Unknown media command: stop");
  std::vector<std::string> methods;
  for (const auto& call : received("testplayer")) methods.push_back(call["method"]);
  // Seven calls for eight requests: "toggle" and "play-pause" both arrive as PlayPause, and the
  // unknown "stop" never reaches the player.
  EXPECT_EQ(methods,
            (std::vector<std::string>{"Play", "Pause", "PlayPause", "PlayPause", "Next", "Previous", "SetPosition"}));
  // The seek to 12.25 seconds arrives as 12250000 microseconds, after the id of the track it
  // applies to.
  EXPECT_EQ(received("testplayer").back()["args"], (Json{"/org/hushwave/test/track/1", 12250000}));
}

// Each case breaks the player during one named method, either by leaving the bus or by never
// replying. Both must give the same error for a command, and the same opening words for a reading.
TEST_F(MediaSession, PlayerThatVanishesOrHangsMidCallIsAnErrorText) {
  struct Case {
    const char* option;
    const char* method;
    Json request;
    std::string error;
  };
  const std::string no_session = "Media command 'next' failed \u2014 no active media session";
  const Case cases[] = {
      {"--vanish-on", "Next", command("next"), no_session},
      {"--hang-on", "Next", command("next"), no_session},
      {"--vanish-on",
       "Position",
       {{"cmd", "get_now_playing"}, {"args", {{"captureTargetBundleId", nullptr}}}},
       "The media player org.mpris.MediaPlayer2.flaky did not answer: "},
      {"--hang-on",
       "Position",
       {{"cmd", "get_now_playing"}, {"args", {{"captureTargetBundleId", nullptr}}}},
       "The media player org.mpris.MediaPlayer2.flaky did not answer: "},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A name of its own each, so no case waits for the bus to forget the last one.
    auto name = "flaky" + std::to_string(n++);
    auto flaky = player(name, {c.option, c.method, "--title", "Song"});
    auto answer = invoke({c.request}).at(0);
    EXPECT_FALSE(answer["ok"]) << c.option << ' ' << c.method;
    auto expected = c.error;
    // The table is written with the name "flaky", five characters long, which is swapped for the
    // name in use: the third case expects "flaky2". The command errors name no player and stay as
    // they are.
    if (auto at = expected.find("flaky"); at != std::string::npos) expected.replace(at, 5, name);
    // Only the beginning is compared, since the reading errors go on after the colon with details
    // that the test leaves open. The default "" makes an answer without an error fail here rather
    // than throw.
    EXPECT_EQ(answer.value("error", "").substr(0, expected.size()), expected) << answer.dump();
  }
}

// A player is on the bus throughout, so a title from it shows that the adapter's output was passed
// over, and an empty record shows that the adapter was believed.
TEST_F(MediaSession, AdapterContractComesFirstAndFallsBackOnNothingUsable) {
  auto test_player = player("testplayer", {"--title", "From the player"});
  struct Case {
    const char* body;
    std::optional<std::string> title;  // none: the empty record
  };
  // An empty object is a valid answer meaning that nothing plays, so the player is not asked. The
  // fallback comes with null, with good output but a non-zero exit status, with a script that does
  // not finish, and with the byte 0xFF, which is never valid in UTF-8.
  const Case cases[] = {
      {R"(echo '{"title":"From the adapter","processIdentifier":77}')", "From the adapter"},
      {"echo '{}'", std::nullopt},
      {"echo null", "From the player"},
      {R"(echo '{"title":"x"}'; exit 3)", "From the player"},
      {"exec sleep 60", "From the player"},
      {"printf '\\377'", "From the player"},
  };
  int n = 0;
  // The variable is set before each host is started, and each script has its own file name.
  for (const auto& c : cases) {
    ::setenv("HUSHWAVE_MEDIA_ADAPTER", script("adapter" + std::to_string(n++), c.body).c_str(), 1);
    auto answer = now_playing();
    ASSERT_TRUE(answer["ok"]) << c.body << ": " << answer.dump();
    if (c.title) {
      EXPECT_EQ(answer["value"]["title"], *c.title) << c.body;
    } else {
      EXPECT_EQ(answer["value"], empty_record()) << c.body;
    }
  }

  auto log = dir_ / "adapter.log";
  ::setenv("HUSHWAVE_MEDIA_ADAPTER", script("logging", "echo \"$@\" >> '" + log.string() + "'").c_str(), 1);
  // The logging script succeeds without printing anything, and that is enough for a command to
  // count as done. Seek times reach it in whole microseconds with their sign kept, so -0.5 becomes
  // -500000.
  auto answers = invoke({command("play"), command("next"), command("seek", 12.25), command("seek", -0.5)});
  for (const auto& a : answers) EXPECT_TRUE(a["ok"]) << a.dump();
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"send 0", "send 4", "seek 12250000", "seek -500000"}));
  // A command that the adapter accepted must not be sent to the player too, or it would take
  // effect twice.
  EXPECT_TRUE(received("testplayer").empty());

  // A failing adapter leaves the command to the player.
  ::setenv("HUSHWAVE_MEDIA_ADAPTER", script("failing", "exit 1").c_str(), 1);
  EXPECT_TRUE(invoke({command("next")}).at(0)["ok"]);
  // One entry only: the earlier commands all stopped at the logging adapter. This is an ASSERT
  // because the next line indexes the list.
  ASSERT_EQ(received("testplayer").size(), 1u);
  EXPECT_EQ(received("testplayer")[0]["method"], "Next");
}

// Without any MPRIS player, a browser's window title names what it plays. Xvfb has no window
// manager, so the test writes the client list itself, naming the root window as the browser's.
TEST_F(MediaSession, BrowserWindowTitleWhenNoPlayerExists) {
  auto root_info = hushwave::testing::run({"xwininfo", "-root"});
  auto at = root_info.find("Window id: ");
  ASSERT_NE(at, std::string::npos) << root_info;
  // The id starts 11 characters on, past "Window id: ", and runs to the next space, so "Window id:
  // 0x21e (the root window)" gives "0x21e".
  auto root = root_info.substr(at + 11, root_info.find(' ', at + 11) - at - 11);
  // Runs xprop on the root window with the given arguments. It serves both to set the properties
  // and, at the end, to remove them.
  auto set = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"xprop", "-root"});
    int status = 0;
    hushwave::testing::run(args, &status);
    EXPECT_EQ(status, 0);
  };
  set({"-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "Artist Name - Song Name - YouTube - Google Chrome"});
  set({"-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", "4242"});
  set({"-f", "_NET_CLIENT_LIST", "32c", "-set", "_NET_CLIENT_LIST", root});

  // The first target is a variant of the browser's name and still matches the Chrome window; the
  // answer then carries the plain "google-chrome". The second names a browser that has no window.
  auto answers = invoke({{{"cmd", "get_now_playing"}, {"args", {{"captureTargetBundleId", "google-chrome-beta"}}}},
                         {{"cmd", "get_now_playing"}, {"args", {{"captureTargetBundleId", "firefox"}}}}});
  // The window title is cut at its dashes: the first part becomes the title, the second the
  // artist, and the site and browser names are dropped. A window title tells nothing of length or
  // position, so both are 0.
  EXPECT_EQ(answers.at(0)["value"], (Json{{"title", "Artist Name"},
                                          {"artist", "Song Name"},
                                          {"album", nullptr},
                                          {"artworkBase64", nullptr},
                                          {"duration", 0},
                                          {"elapsedTime", 0},
                                          {"playing", true},
                                          {"appProcessId", 4242},
                                          {"appBundleId", "google-chrome"},
                                          {"appName", "Google Chrome"}}));
  EXPECT_EQ(answers.at(1)["value"], empty_record());
  // With a player on the bus, the window is not read.
  auto test_player = player("testplayer", {"--title", "From the player"});
  EXPECT_EQ(invoke({{{"cmd", "get_now_playing"}, {"args", {{"captureTargetBundleId", "google-chrome"}}}}})
                .at(0)["value"]["title"],
            "From the player");
  // Root window properties live in the X server and outlast the test, so a leftover title could
  // answer a later test that expects the empty record.
  for (const char* name : {"_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_NAME"}) set({"-remove", name});
}

// What playerctl prints for ARGS against Hushwave's player.
std::string playerctl(std::vector<std::string> args) {
  args.insert(args.begin(), {"playerctl", "-p", "hushwave"});
  int status = 0;
  auto out = hushwave::testing::run(args, &status);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // A failure is returned as text with its exit status. Commands such as "next" print nothing when
  // they work, so without this a failed one would look the same as a good one.
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

// Unlike invoke(), this keeps one host running with its input open, because the player lives only
// as long as the host. Answers and button presses share its output, so every line has to be read
// in the order it is expected.
TEST_F(MediaSession, PlayerctlDrivesHushwavesOwnPlayer) {
  Child host({HUSHWAVE_EXE, "invoke"}, true, true);
  auto next_line = [&] {
    auto line = host.read_line(15s);
    // A timeout gives a null value, which fails the comparison at the call instead of
    // dereferencing nothing.
    return line ? Json::parse(*line) : Json();
  };
  host.write(R"({"cmd":"start_media_player","args":{"channel":"$channel"}})"
             "\n");
  EXPECT_EQ(next_line(), (Json{{"cmd", "start_media_player"}, {"ok", true}, {"value", nullptr}}));
  Json state{{"playbackStatus", "Playing"}, {"title", "Lofi Station"}, {"artist", "Chillhop"},
             {"artUrl", nullptr},           {"volume", 0.8},           {"canGoNext", true},
             {"canGoPrevious", true},       {"canPlay", true},         {"canPause", true}};
  host.write(Json{{"cmd", "set_media_player_state"}, {"args", state}}.dump() + "\n");
  EXPECT_EQ(next_line()["ok"], true);

  // The bus name is taken asynchronously: wait until playerctl sees the player.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // If the player never shows up, the loop ends at the deadline and the checks that follow report
  // what playerctl said instead.
  while (playerctl({"status"}) != "Playing" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(playerctl({"metadata", "title"}), "Lofi Station");
  EXPECT_EQ(playerctl({"metadata", "artist"}), "Chillhop");
  EXPECT_EQ(playerctl({"volume"}), "0.800000");

  EXPECT_EQ(playerctl({"play-pause"}), "");
  // A press comes out as a bare action without "cmd" or "ok". The volume is null except when the
  // volume itself is being set.
  EXPECT_EQ(next_line(), (Json{{"action", "playPause"}, {"volume", nullptr}}));
  EXPECT_EQ(playerctl({"next"}), "");
  EXPECT_EQ(next_line(), (Json{{"action", "next"}, {"volume", nullptr}}));
  EXPECT_EQ(playerctl({"volume", "0.5"}), "");
  EXPECT_EQ(next_line(), (Json{{"action", "setVolume"}, {"volume", 0.5}}));

  // A state from the page reaches the desktop.
  state["playbackStatus"] = "Paused";
  state["title"] = "Rainy Tapes";
  host.write(Json{{"cmd", "set_media_player_state"}, {"args", state}}.dump() + "\n");
  EXPECT_EQ(next_line()["ok"], true);
  // There is no waiting loop this time: once the host has answered, the new state must already be
  // visible to playerctl.
  EXPECT_EQ(playerctl({"status"}), "Paused");
  EXPECT_EQ(playerctl({"metadata", "title"}), "Rainy Tapes");

  // The reader never reports Hushwave's own player.
  host.write(R"({"cmd":"get_now_playing","args":{"captureTargetBundleId":null}})"
             "\n");
  // The host's player is still on the bus and paused, with a title, so an empty record can only
  // mean that it was left out.
  EXPECT_EQ(next_line(), (Json{{"cmd", "get_now_playing"}, {"ok", true}, {"value", empty_record()}}));
}

}  // namespace
