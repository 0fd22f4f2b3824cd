// What a capture does to the rest of the sound server, through `hushwave invoke` on the private
// server of scripts/test-env: other programs' recordings stay where they are, streams given back
// follow the default sink again, and the session manager remembers nothing of the tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/integration/sound_server.h"
#include "tests/integration/subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace hushwave::testing;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const auto kOnTap = [](const std::string& sink) { return sink.starts_with("hushwave_tap_"); };

// A headless host fed command lines; Sample-channel blocks are read and dropped.
struct Host {
  Child child{{HUSHWAVE_EXE, "invoke"}, true, true};

  Json call(const std::string& cmd, const Json& args = Json::object()) {
    child.write(Json{{"cmd", cmd}, {"args", args}}.dump() + "\n");
    while (auto line = child.read_line(20s)) {
      if (line->empty() || (*line)[0] == '[') continue;
      if (auto reply = Json::parse(*line); reply.value("cmd", "") == cmd) return reply;
    }
    return Json{{"ok", false}, {"error", "no reply to " + cmd}};
  }

  // Lets the capture run, as a listener would, for `duration`.
  void run_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      child.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    }
  }

  int finish() {
    child.close_input();
    return child.wait();
  }
};

float peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  return peak;
}

Json capture_of(const std::string& target) { return {{"channel", "$channel"}, {"targetId", target}}; }

// Sets the default sink for a test and puts "fake_speakers" back however the test ends.
struct DefaultSink {
  explicit DefaultSink(const std::string& sink) { set_default_sink(sink); }
  ~DefaultSink() { set_default_sink("fake_speakers"); }
};

struct RecorderCase {
  const char* name;
  const char* source;  // "": the default source
};

void PrintTo(const RecorderCase& c, std::ostream* out) { *out << c.name; }

class OtherRecorder : public testing::TestWithParam<RecorderCase> {};

// A screen or call recorder of the speakers keeps recording the speakers while the whole system
// is captured, and after.
TEST_P(OtherRecorder, StaysOnItsSourceThroughASystemCapture) {
  REQUIRE_SOUND_SERVER();
  auto player = play_tone("fake_speakers", 440);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_speakers");
  auto recorder = record(GetParam().source);
  std::string source;
  for (int i = 0; i < 200 && (source = source_of(recorder->pid())).empty(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(source, "fake_speakers.monitor");

  Host host;
  ASSERT_TRUE(host.call("start_capture", capture_of("system"))["ok"]);
  ASSERT_TRUE(kOnTap(wait_for_sink(player->pid(), kOnTap))) << "captured";
  host.run_for(1000ms);
  EXPECT_EQ(source_of(recorder->pid()), "fake_speakers.monitor") << "during the capture";
  EXPECT_EQ(default_sink(), "fake_speakers");
  ASSERT_TRUE(host.call("stop_capture")["ok"]);
  EXPECT_EQ(source_of(recorder->pid()), "fake_speakers.monitor") << "after the capture";
  EXPECT_EQ(host.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Recorders, OtherRecorder,
                         testing::Values(RecorderCase{"OfTheSpeakersMonitor", "fake_speakers.monitor"},
                                         RecorderCase{"OfTheDefaultSource", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

class GivenBackStream : public testing::TestWithParam<bool> {};

// A player that followed the default sink before the capture follows it again after, and so does
// the same application started anew: when the user picks other speakers, they go along.
TEST_P(GivenBackStream, FollowsTheDefaultSinkAgain) {
  REQUIRE_SOUND_SERVER();
  const bool per_app = GetParam();
  auto player = play_tone("", 440);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_speakers");
  // Heard for a while first, as music is before anyone captures it.
  EXPECT_GT(peak(record_monitor("fake_speakers", 48000, 0.5)), 0.3);
  {
    Host host;
    ASSERT_TRUE(
        host.call("start_capture", capture_of(per_app ? "pid:" + std::to_string(player->pid()) : "system"))["ok"]);
    ASSERT_TRUE(kOnTap(wait_for_sink(player->pid(), kOnTap))) << "captured";
    host.run_for(1500ms);
    ASSERT_TRUE(host.call("stop_capture")["ok"]);
    EXPECT_EQ(sink_of(player->pid()), "fake_speakers") << "given back";
    EXPECT_EQ(host.finish(), 0);
  }
  auto anew = play_tone("", 550);
  ASSERT_FALSE(wait_for_stream(anew->pid()).empty());
  DefaultSink headphones("fake_headphones");
  const auto on_headphones = [](const std::string& s) { return s == "fake_headphones"; };
  EXPECT_EQ(wait_for_sink(player->pid(), on_headphones), "fake_headphones") << "held to a sink after the capture";
  EXPECT_EQ(wait_for_sink(anew->pid(), on_headphones), "fake_headphones") << "started anew, held to a sink";
}

INSTANTIATE_TEST_SUITE_P(Captures, GivenBackStream, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "PerApp" : "System"); });

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls until the file holds `line` as one of its lines.
bool wait_for_line(const fs::path& path, const std::string& line) {
  for (int i = 0; i < 200; ++i) {
    if (("\n" + read_text(path) + "\n").find("\n" + line + "\n") != std::string::npos) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// WirePlumber keeps what it learns in files (default sinks, each stream's sink and volume) and
// applies it to every later stream and sink of that name; after captures it holds no tap.
TEST(SessionManagerState, HoldsNoTapAfterCaptures) {
  REQUIRE_SOUND_SERVER();
  if (sound_server() != "pipewire") GTEST_SKIP() << "the test's PulseAudio runs without a session manager";
  const fs::path state = fs::path(std::getenv("XDG_STATE_HOME")) / "wireplumber";
  auto follower = play_tone("", 440);
  auto pinned = play_tone("fake_headphones", 660);
  ASSERT_EQ(wait_for_stream(follower->pid()), "fake_speakers");
  ASSERT_EQ(wait_for_stream(pinned->pid()), "fake_headphones");
  for (const auto& target : std::vector<std::string>{"system", "pid:" + std::to_string(follower->pid())}) {
    Host host;
    ASSERT_TRUE(host.call("start_capture", capture_of(target))["ok"]) << target;
    ASSERT_TRUE(kOnTap(wait_for_sink(follower->pid(), kOnTap))) << target;
    ASSERT_TRUE(host.call("stop_capture")["ok"]) << target;
    EXPECT_EQ(host.finish(), 0);
  }

  // WirePlumber writes a moment after each change, the whole memory at once: changes made now
  // show when everything before them has been written.
  {
    DefaultSink headphones("fake_headphones");
    ASSERT_TRUE(wait_for_line(state / "default-nodes", "default.configured.audio.sink=fake_headphones"));
  }
  ASSERT_TRUE(wait_for_line(state / "default-nodes", "default.configured.audio.sink=fake_speakers"));
  // The marker plays on a sink that is not the default: on the default, WirePlumber marks a new
  // stream as following the default a moment after linking it, which can undo the move below.
  Child marker({"paplay", "--property=application.name=hushwave-state-marker", "-d", "fake_headphones", tone_file(440)},
               false, false);
  ASSERT_EQ(wait_for_stream(marker.pid()), "fake_headphones");
  // pipewire-pulse now and then answers a move it never carries out: asked again until it has.
  for (int poll = 0; poll < 200 && sink_of(marker.pid()) != "fake_native_out"; ++poll) {
    if (poll % 20 == 0)
      run({"pactl", "move-sink-input", std::to_string(stream_of(marker.pid()).first), "fake_native_out"});
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(wait_for_line(state / "restore-stream",
                            "Output/Audio:application.name:hushwave-state-marker:target=fake_native_out"))
      << read_text(state / "restore-stream") << run({"pactl", "list", "sink-inputs"});

  for (const auto& entry : fs::directory_iterator(state)) {
    auto text = read_text(entry.path());
    EXPECT_EQ(text.find("hushwave_tap_"), std::string::npos) << entry.path().filename() << ":\n" << text;
  }
}

}  // namespace
