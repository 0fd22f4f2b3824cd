// Native audio against a real PulseAudio daemon, through `hushwave invoke`. Needs the sinks of
// scripts/test-env: "fake_speakers" (48 kHz, the default), "fake_headphones" (44.1 kHz) and
// "fake_native_out" (48 kHz).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "tests/integration/sound_server.h"
#include "tests/integration/subprocess.h"

namespace {

using namespace hushwave::testing;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// A headless host fed command lines; Sample-channel blocks are collected as they arrive.
struct Host {
  Child child{{HUSHWAVE_EXE, "invoke"}, true, true};
  std::vector<float> captured;

  Json call(const std::string& cmd, const Json& args = Json::object()) {
    child.write(Json{{"cmd", cmd}, {"args", args}}.dump() + "\n");
    return reply_to(cmd);
  }

  // The next reply to `cmd`, taking the channel blocks that come before it.
  Json reply_to(const std::string& cmd) {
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
  EXPECT_NEAR(steady_frequency(steady, 48000), 440.0, 3.0);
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
  EXPECT_EQ(default_sink(), "fake_speakers") << "the default sink never changes";
  // Native output goes to the default, never to the tap.
  auto routing = host.call("get_native_output_routing_status")["value"];
  EXPECT_EQ(routing["defaultDeviceName"], "Fake_Speakers");
  EXPECT_EQ(routing["deviceCount"], 3) << "the tap is not an output device";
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
  EXPECT_NEAR(steady_frequency(steady, 48000), 660.0, 4.0);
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
  // What the dead host left behind: the player muted on the tap.
  ASSERT_EQ(tap_sinks().size(), 1u);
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
  // Exact 16-bit values, so that the sinks' format (s16 on PulseAudio, float on PipeWire)
  // carries them unchanged.
  constexpr std::size_t kFrames = 8192;
  std::vector<std::int16_t> pattern(kFrames * 2);
  std::uint32_t seed = 12345;
  for (auto& v : pattern) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::int16_t>(static_cast<int>(seed >> 16) % 40000 - 20000);
  }

  // Another stream would mix into the monitor and spoil the exact values.
  ASSERT_TRUE(wait_until_silent_sink(sink)) << "something still plays on " << sink;
  Host host;
  auto started = host.call("start_native_output_playback", {{"deviceId", "pulse:" + sink}});
  ASSERT_TRUE(started["ok"]) << started.dump();
  const bool floats = sink_format(sink).starts_with("float32");
  EXPECT_EQ(started["value"]["sampleFormat"], floats ? "f32" : "i16") << "the sink's own format";
  int rate = started["value"]["sampleRate"];
  // PipeWire runs its graph at one of several rates and resamples the rest; held at the stream's
  // rate, it carries the values unchanged.
  struct ForcedRate {
    explicit ForcedRate(int rate) : on(sound_server() == "pipewire") {
      if (on) run({"pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string(rate)});
    }
    ~ForcedRate() {
      if (on) run({"pw-metadata", "-n", "settings", "0", "clock.force-rate", "0"});
    }
    bool on;
  } forced(rate);
  // The monitor is read at the stream's own rate and format, so nothing is converted on the way.
  Child recorder({"parec", "-d", sink + ".monitor", floats ? "--format=float32le" : "--format=s16le", "--channels=2",
                  "--rate=" + std::to_string(rate), "--raw", "--latency-msec=10"},
                 false, true);
  std::string recorded = recorder.read_bytes(4 * 1024, 5s);  // running before anything is pushed
  // Read all along: a recorder held up by a full pipe loses what the server could not keep for
  // it (pipewire-pulse drops a quantum), which would look like a fault of the output.
  const std::size_t wanted = recorded.size() + static_cast<std::size_t>(rate) * (floats ? 8 : 4) * 2;
  std::jthread drain([&] {
    while (recorded.size() < wanted) {
      auto chunk = recorder.read_bytes(16 * 1024, 4s);
      if (chunk.empty()) break;
      recorded += chunk;
    }
  });
  // Every block in one write: a reply's round trip between blocks could let the device run dry
  // in the middle of the pattern on a loaded machine.
  std::string pushes;
  for (std::size_t block = 0; block < kFrames / 2048; ++block) {
    Json samples = Json::array();
    for (std::size_t i = block * 4096; i < (block + 1) * 4096; ++i) samples.push_back(pattern[i] / 32768.0);
    pushes += Json{{"cmd", "push_native_output_samples"}, {"args", {{"samples", samples}}}}.dump() + "\n";
  }
  host.child.write(pushes);
  for (std::size_t block = 0; block < kFrames / 2048; ++block) {
    ASSERT_TRUE(host.reply_to("push_native_output_samples")["ok"]);
  }
  std::this_thread::sleep_for(600ms);
  auto status = host.call("get_native_output_playback_status")["value"];
  EXPECT_EQ(status["droppedFrames"], 0);
  EXPECT_EQ(status["bufferedFrames"], 0);
  EXPECT_GT(status["underruns"], 0) << "silence was played before and after the pattern";
  EXPECT_TRUE(host.call("stop_native_output_playback")["ok"]);
  EXPECT_EQ(host.finish(), 0);
  drain.join();

  // In 16-bit steps; a float between two steps is none of the pattern's values.
  std::vector<std::int32_t> heard;
  if (floats) {
    std::vector<float> values(recorded.size() / 4);
    std::memcpy(values.data(), recorded.data(), values.size() * 4);
    for (float v : values) {
      const float steps = v * 32768.0f;
      heard.push_back(steps == std::floor(steps) ? static_cast<std::int32_t>(steps) : INT32_MIN);
    }
  } else {
    std::vector<std::int16_t> values(recorded.size() / 2);
    std::memcpy(values.data(), recorded.data(), values.size() * 2);
    heard.assign(values.begin(), values.end());
  }
  auto at = std::search(heard.begin(), heard.end(), pattern.begin(), pattern.begin() + 32);
  ASSERT_NE(at, heard.end()) << "the pattern's start was not found on the monitor";
  ASSERT_GE(heard.end() - at, std::ptrdiff_t(pattern.size()));
  auto [expected, heard_at] = std::mismatch(pattern.begin(), pattern.end(), at);
  EXPECT_EQ(expected, pattern.end()) << "every sample, in order; sample " << expected - pattern.begin() << " is "
                                     << *heard_at << ", not " << *expected;
}

INSTANTIATE_TEST_SUITE_P(Sinks, NativeOutputOnSink, testing::Values("fake_speakers", "fake_headphones"),
                         [](const auto& info) { return std::string(info.param); });

// A push loop sends 50 ms of a tone every 50 ms, as fast as it is played: nothing is dropped.
TEST(NativeOutput, DropsNoFramesAtASteadyPush) {
  REQUIRE_SOUND_SERVER();
  Host host;
  auto started = host.call("start_native_output_playback", {{"deviceId", "pulse:fake_native_out"}});
  ASSERT_TRUE(started["ok"]) << started.dump();
  const int rate = started["value"]["sampleRate"];
  const int chunk = rate / 20;
  constexpr int kChunks = 50;
  // Made beforehand, so that making them does not hold up the pace.
  std::vector<std::string> pushes;
  for (int c = 0; c < kChunks; ++c) {
    Json samples = Json::array();
    for (int f = c * chunk; f < (c + 1) * chunk; ++f) {
      const double v = 0.25 * std::sin(2 * M_PI * 440.0 * f / rate);
      samples.push_back(v);
      samples.push_back(v);
    }
    pushes.push_back(Json{{"cmd", "push_native_output_samples"}, {"args", {{"samples", samples}}}}.dump() + "\n");
  }
  const auto start = std::chrono::steady_clock::now();
  for (int c = 0; c < kChunks; ++c) {
    std::this_thread::sleep_until(start + c * 50ms);
    host.child.write(pushes[c]);
    ASSERT_TRUE(host.reply_to("push_native_output_samples")["ok"]) << "chunk " << c;
  }
  auto status = host.call("get_native_output_playback_status")["value"];
  EXPECT_EQ(status["droppedFrames"], 0) << status.dump();
  std::cout << "[ figure   ] " << sound_server() << ": " << kChunks * chunk << " frames pushed in 50 ms chunks, "
            << status["droppedFrames"] << " dropped, " << status["underruns"] << " underruns\n";
  EXPECT_TRUE(host.call("stop_native_output_playback")["ok"]);
  EXPECT_EQ(host.finish(), 0);
}

// Ctrl-C, `kill` or a closed terminal during a capture: the host gives every stream its sink back
// and removes the tap before it exits, and exits (not dies) with 128 + the signal's number.
class CaptureEndedBySignal : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(CaptureEndedBySignal, PutsTheSoundBackAndExitsWithTheSignalsStatus) {
  REQUIRE_SOUND_SERVER();
  const auto [per_app, number] = GetParam();
  // As from a terminal, whatever this test inherited (a background job ignores SIGINT).
  for (int each : {SIGINT, SIGHUP}) signal(each, SIG_DFL);
  auto player = play_tone("fake_headphones", 440);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_headphones");
  const std::string target = per_app ? "pid:" + std::to_string(player->pid()) : "system";

  Child host({HUSHWAVE_EXE, "invoke", "start_capture", Json{{"channel", "$channel"}, {"targetId", target}}.dump(),
              "--for", "30"},
             false, false);
  for (int i = 0; i < 200 && !sink_of(player->pid()).starts_with("hushwave_tap_"); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(sink_of(player->pid()).starts_with("hushwave_tap_")) << "captured";

  const auto sent = std::chrono::steady_clock::now();
  host.kill(number);
  auto restored = [&] {
    return sink_of(player->pid()) == "fake_headphones" && tap_sinks().empty() && default_sink() == "fake_speakers";
  };
  auto exited = [&] {
    siginfo_t info{};
    return waitid(P_PID, host.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == host.pid();
  };
  // Until restored, or the host is gone and can restore no more (10 s only against a hang).
  while (!restored() && !exited() && std::chrono::steady_clock::now() - sent < 10s) {
    std::this_thread::sleep_for(5ms);
  }
  const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
  ASSERT_TRUE(restored()) << "the player on '" << sink_of(player->pid()) << "', default '" << default_sink() << "', "
                          << tap_sinks().size() << " tap(s), " << took << " ms after the signal";
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, host.pid(), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(info.si_code, CLD_EXITED) << "ended by signal " << info.si_status << " itself";
  EXPECT_EQ(info.si_status, 128 + number);
  EXPECT_EQ(host.wait(), 128 + number);
  // No bound on it here: the figure is for the record.
  std::cout << "[ figure   ] " << (per_app ? "per-app" : "system") << " capture, signal " << number << ": restored "
            << took << " ms after it was sent\n";
  EXPECT_GT(rms(record_monitor("fake_headphones", 44100, 0.3), 4410), 0.3) << "audible again";
}

std::string signal_case_name(const testing::TestParamInfo<std::tuple<bool, int>>& info) {
  const auto [per_app, number] = info.param;
  const char* name = number == SIGTERM ? "Term" : number == SIGINT ? "Int" : "Hup";
  return std::string(per_app ? "PerApp" : "System") + name;
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureEndedBySignal,
                         testing::Combine(testing::Bool(), testing::Values(SIGTERM, SIGINT, SIGHUP)), signal_case_name);

}  // namespace
