// Native audio against a real PulseAudio daemon, through `hushwave invoke`. Needs the sinks of
// scripts/test-env: "fake_speakers" (48 kHz, the default) and "fake_headphones" (44.1 kHz).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/integration/subprocess.h"

namespace {

using hushwave::testing::Child;
using hushwave::testing::run;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Skipped with a reason in an ad-hoc run; a hard failure in CI.
#define REQUIRE_SOUND_SERVER()                                                                     \
  do {                                                                                             \
    if (auto missing = missing_environment()) {                                                    \
      if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << *missing; \
      GTEST_SKIP() << *missing;                                                                    \
    }                                                                                              \
  } while (0)

std::optional<std::string> missing_environment() {
  if (!std::filesystem::exists(HUSHWAVE_EXE)) return std::string("no host executable at ") + HUSHWAVE_EXE;
  int status = 1;
  auto sinks = run({"pactl", "list", "short", "sinks"}, &status);
  if (status != 0) return std::string("no PulseAudio daemon (run the tests under scripts/test-env)");
  if (sinks.find("fake_speakers") == std::string::npos || sinks.find("fake_headphones") == std::string::npos) {
    return std::string("the daemon lacks the null sinks of scripts/test-env");
  }
  return std::nullopt;
}

Json pactl(const std::string& what) { return Json::parse(run({"pactl", "-f", "json", "list", what})); }
std::string default_sink() { return Json::parse(run({"pactl", "-f", "json", "info"}))["default_sink_name"]; }

std::string sink_name(int index) {
  for (const auto& sink : pactl("sinks")) {
    if (sink["index"] == index) return sink["name"];
  }
  return "";
}

std::vector<std::string> tap_sinks() {
  std::vector<std::string> taps;
  for (const auto& sink : pactl("sinks")) {
    std::string name = sink["name"];
    if (name.starts_with("hushwave_tap_")) taps.push_back(name);
  }
  return taps;
}

// The sink a process plays to, "" when it has no stream.
std::string sink_of(pid_t pid) {
  for (const auto& input : pactl("sink-inputs")) {
    auto props = input["properties"];
    if (props.value("application.process.id", "") == std::to_string(pid)) return sink_name(input["sink"]);
  }
  return "";
}

std::string wait_for_stream(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    if (auto sink = sink_of(pid); !sink.empty()) return sink;
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

std::string tone_file(double frequency) {
  auto path = std::filesystem::temp_directory_path() / ("hushwave-tone-" + std::to_string(int(frequency)) + ".wav");
  if (!std::filesystem::exists(path)) {
    run({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", path.string(), "synth", "60", "sine",
         std::to_string(frequency), "vol", "0.5"});
  }
  return path.string();
}

// A tone player on a sink, with a small buffer so moves take effect at once.
std::unique_ptr<Child> play_tone(const std::string& sink, double frequency) {
  return std::make_unique<Child>(
      std::vector<std::string>{"paplay", "--latency-msec=20", "-d", sink, tone_file(frequency)}, false, false);
}

std::vector<float> record_monitor(const std::string& sink, int rate, double seconds) {
  Child parec({"parec", "-d", sink + ".monitor", "--format=float32le", "--channels=2", "--rate=" + std::to_string(rate),
               "--raw", "--latency-msec=10"},
              false, true);
  auto bytes = parec.read_bytes(static_cast<std::size_t>(seconds * rate) * 8, 10s);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

double rms(const std::vector<float>& samples, std::size_t skip = 0) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = skip; i < samples.size(); ++i, ++n) sum += double(samples[i]) * samples[i];
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The frequency of the left channel of interleaved stereo, by upward zero crossings.
double frequency(const std::vector<float>& stereo, int rate) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = 2; i < stereo.size(); i += 2) {
    if (stereo[i - 2] < 0 && stereo[i] >= 0) {
      if (!crossings) first = i / 2;
      last = i / 2;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * double(rate) / double(last - first) : 0.0;
}

// A headless host fed command lines; Sample-channel blocks are collected as they arrive.
struct Host {
  Child child{{HUSHWAVE_EXE, "invoke"}, true, true};
  std::vector<float> captured;

  Json call(const std::string& cmd, const Json& args = Json::object()) {
    child.write(Json{{"cmd", cmd}, {"args", args}}.dump() + "\n");
    for (;;) {
      auto line = child.read_line(20s);
      if (!line) return Json{{"ok", false}, {"error", "no reply to " + cmd}};
      if (take_block(*line)) continue;
      auto reply = Json::parse(*line);
      if (reply.value("cmd", "") == cmd) return reply;
    }
  }

  void collect(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      auto line = child.read_line(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
      if (line) take_block(*line);
    }
  }

  bool take_block(const std::string& line) {
    if (line.empty() || line[0] != '[') return false;
    for (const auto& v : Json::parse(line)) captured.push_back(v.is_null() ? 0.0f : v.get<float>());
    return true;
  }

  int finish() {
    child.close_input();
    return child.wait();
  }
};

TEST(AudioIntegration, ListsAPlayingProcessWithItsPid) {
  REQUIRE_SOUND_SERVER();
  auto player = play_tone("fake_speakers", 440);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_speakers");
  auto list = Json::parse(run({HUSHWAVE_EXE, "invoke", "list_capture_targets"}));
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "system");
  auto entry = std::find_if(list.begin(), list.end(), [&](const Json& t) { return t["processId"] == player->pid(); });
  ASSERT_NE(entry, list.end()) << list.dump();
  EXPECT_EQ((*entry)["id"], "pid:" + std::to_string(player->pid()));
  EXPECT_EQ((*entry)["kind"], "application");
  EXPECT_EQ((*entry)["name"], "paplay");
}

TEST(AudioIntegration, CapturesAnApplicationByPidAndMutesItUntilStop) {
  REQUIRE_SOUND_SERVER();
  auto player = play_tone("fake_headphones", 440);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_headphones");
  EXPECT_GT(rms(record_monitor("fake_headphones", 44100, 0.3), 4410), 0.3) << "audible before capture";

  Host host;
  auto started =
      host.call("start_capture", {{"channel", "$channel"}, {"targetId", "pid:" + std::to_string(player->pid())}});
  ASSERT_TRUE(started["ok"]) << started.dump();
  auto status = host.call("get_capture_status")["value"];
  EXPECT_EQ(status["targetId"], "pid:" + std::to_string(player->pid()));
  EXPECT_EQ(status["target"], "paplay");
  EXPECT_EQ(status["sampleRate"], 48000);
  host.collect(1200ms);
  EXPECT_LT(rms(record_monitor("fake_headphones", 44100, 0.3), 4410), 0.001) << "silent on its own sink";
  EXPECT_TRUE(sink_of(player->pid()).starts_with("hushwave_tap_"));
  EXPECT_TRUE(host.call("stop_capture")["ok"]);

  ASSERT_GT(host.captured.size(), 48000u * 2 / 2) << "at least half a second of blocks";
  std::vector<float> steady(host.captured.begin() + 9600, host.captured.end());  // past the move
  EXPECT_NEAR(frequency(steady, 48000), 440.0, 3.0);
  EXPECT_NEAR(rms(steady), 0.5 / std::sqrt(2.0), 0.03);

  EXPECT_EQ(sink_of(player->pid()), "fake_headphones");
  EXPECT_GT(rms(record_monitor("fake_headphones", 44100, 0.3), 4410), 0.3) << "audible again after stop";
  EXPECT_TRUE(tap_sinks().empty());
  EXPECT_EQ(host.finish(), 0);
}

TEST(AudioIntegration, SystemCaptureLeavesOurOwnOutputOnTheRealDevice) {
  REQUIRE_SOUND_SERVER();
  auto player = play_tone("fake_headphones", 660);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_headphones");

  Host host;
  ASSERT_TRUE(host.call("start_capture", {{"channel", "$channel"}})["ok"]);
  EXPECT_EQ(host.call("get_capture_status")["value"]["target"], "Entire System");
  ASSERT_TRUE(default_sink().starts_with("hushwave_tap_"));
  // The default is the tap now, yet native output goes where the user was.
  auto routing = host.call("get_native_output_routing_status")["value"];
  EXPECT_EQ(routing["defaultDeviceName"], "Fake_Speakers");
  EXPECT_EQ(routing["deviceCount"], 2) << "the tap is not an output device";
  auto playing = host.call("start_native_output_playback");
  ASSERT_TRUE(playing["ok"]) << playing.dump();
  EXPECT_EQ(playing["value"]["deviceId"], "pulse:fake_speakers");
  host.collect(1000ms);
  EXPECT_EQ(sink_of(host.child.pid()), "fake_speakers") << "our stream is never moved onto the tap";
  EXPECT_TRUE(sink_of(player->pid()).starts_with("hushwave_tap_"));

  ASSERT_TRUE(host.call("stop_capture")["ok"]);
  ASSERT_TRUE(host.call("stop_native_output_playback")["ok"]);
  ASSERT_GT(host.captured.size(), 48000u);
  std::vector<float> steady(host.captured.begin() + 9600, host.captured.end());
  EXPECT_NEAR(frequency(steady, 48000), 660.0, 4.0);
  EXPECT_EQ(default_sink(), "fake_speakers");
  EXPECT_EQ(sink_of(player->pid()), "fake_headphones");
  EXPECT_TRUE(tap_sinks().empty());
  EXPECT_EQ(host.finish(), 0);
}

TEST(AudioIntegration, AKilledCaptureIsUndoneByTheNextStart) {
  REQUIRE_SOUND_SERVER();
  auto player = play_tone("fake_headphones", 440);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_headphones");
  {
    Host host;
    ASSERT_TRUE(host.call("start_capture", {{"channel", "$channel"}, {"targetId", "system"}})["ok"]);
    host.child.kill(SIGKILL);
    host.child.wait();
  }
  // What the dead host left behind: the player muted on the tap, the tap as default.
  ASSERT_EQ(tap_sinks().size(), 1u);
  EXPECT_TRUE(default_sink().starts_with("hushwave_tap_"));
  EXPECT_TRUE(sink_of(player->pid()).starts_with("hushwave_tap_"));

  int status = 1;
  auto reply = Json::parse(run({HUSHWAVE_EXE, "invoke", "get_capture_status"}, &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(reply["running"], false);
  EXPECT_TRUE(tap_sinks().empty());
  EXPECT_EQ(default_sink(), "fake_speakers");
  EXPECT_EQ(sink_of(player->pid()), "fake_headphones");
  EXPECT_GT(rms(record_monitor("fake_headphones", 44100, 0.3), 4410), 0.3);
}

// A stream that starts during a system capture is taken onto the tap by the host's follower,
// which journals where it came from; after the host dies, only that journal can send it back to
// its own sink rather than to the default.
TEST(AudioIntegration, AStreamStartedDuringCaptureIsFollowedAndGivenBackAfterACrash) {
  REQUIRE_SOUND_SERVER();
  std::unique_ptr<Child> player;
  {
    Host host;
    ASSERT_TRUE(host.call("start_capture", {{"channel", "$channel"}, {"targetId", "system"}})["ok"]);
    player = play_tone("fake_headphones", 550);
    std::string sink;
    for (int i = 0; i < 100 && !(sink = sink_of(player->pid())).starts_with("hushwave_tap_"); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(sink.starts_with("hushwave_tap_")) << "followed onto the tap, found on '" << sink << "'";
    host.child.kill(SIGKILL);
    host.child.wait();
  }
  int status = 1;
  run({HUSHWAVE_EXE, "invoke", "get_capture_status"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(tap_sinks().empty());
  EXPECT_EQ(default_sink(), "fake_speakers");
  EXPECT_EQ(sink_of(player->pid()), "fake_headphones");
}

class NativeOutputOnSink : public testing::TestWithParam<const char*> {};

TEST_P(NativeOutputOnSink, PushedSamplesArriveExactlyOnItsMonitor) {
  REQUIRE_SOUND_SERVER();
  const std::string sink = GetParam();
  // Exact 16-bit values, so the sinks' s16 format carries them unchanged.
  constexpr std::size_t kFrames = 8192;
  std::vector<std::int16_t> pattern(kFrames * 2);
  std::uint32_t seed = 12345;
  for (auto& v : pattern) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(static_cast<int>(seed >> 16) % 40000 - 20000);
  }

  Host host;
  auto started = host.call("start_native_output_playback", {{"deviceId", "pulse:" + sink}});
  ASSERT_TRUE(started["ok"]) << started.dump();
  EXPECT_EQ(started["value"]["sampleFormat"], "i16");
  int rate = started["value"]["sampleRate"];
  // The monitor is read at the stream's own rate, so nothing is resampled on the way.
  Child recorder({"parec", "-d", sink + ".monitor", "--format=s16le", "--channels=2", "--rate=" + std::to_string(rate),
                  "--raw", "--latency-msec=10"},
                 false, true);
  std::string recorded = recorder.read_bytes(4 * 1024, 5s);  // running before anything is pushed
  for (std::size_t block = 0; block < kFrames / 2048; ++block) {
    Json samples = Json::array();
    for (std::size_t i = block * 4096; i < (block + 1) * 4096; ++i) samples.push_back(pattern[i] / 32768.0);
    ASSERT_TRUE(host.call("push_native_output_samples", {{"samples", samples}})["ok"]);
  }
  std::this_thread::sleep_for(600ms);
  auto status = host.call("get_native_output_playback_status")["value"];
  EXPECT_EQ(status["droppedFrames"], 0);
  EXPECT_EQ(status["bufferedFrames"], 0);
  EXPECT_GT(status["underruns"], 0) << "silence was played before and after the pattern";
  EXPECT_TRUE(host.call("stop_native_output_playback")["ok"]);
  EXPECT_EQ(host.finish(), 0);
  recorded += recorder.read_bytes(static_cast<std::size_t>(rate) * 4 * 3 / 2, 4s);

  std::vector<std::int16_t> heard(recorded.size() / 2);
  std::memcpy(heard.data(), recorded.data(), heard.size() * 2);
  auto at = std::search(heard.begin(), heard.end(), pattern.begin(), pattern.begin() + 32);
  ASSERT_NE(at, heard.end()) << "the pattern's start was not found on the monitor";
  ASSERT_GE(heard.end() - at, std::ptrdiff_t(pattern.size()));
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), at)) << "every sample, in order";
}

INSTANTIATE_TEST_SUITE_P(Sinks, NativeOutputOnSink, testing::Values("fake_speakers", "fake_headphones"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
