// A capture hears the application in real time from its first moments, however much sound the
// application keeps buffered in the server: frames delivered against the wall clock, through
// `hushwave invoke` against the private sound server of scripts/test-env.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/integration/sound_server.h"
#include "tests/integration/subprocess.h"

namespace {

using namespace hushwave::testing;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr double kTone = 440.0;
constexpr double kRunSeconds = 3.0;
// From the start, the capture has this long to reach real time, and must keep it from then on.
constexpr double kStartSeconds = 0.2;
// How late this test may read a block that was already there, on a busy machine.
constexpr double kReadSlackSeconds = 0.05;

struct Arrival {
  double at;           // seconds since start_capture was sent
  std::size_t frames;  // delivered by then
};

struct Capture {
  Json reply;
  std::vector<float> samples;  // interleaved stereo
  std::vector<Arrival> arrivals;
};

// The next reply to `cmd` from a headless host, past any Sample-channel blocks.
Json reply_to(Child& host, const std::string& cmd) {
  while (auto line = host.read_line(20s)) {
    if (line->empty() || (*line)[0] == '[') continue;
    if (auto reply = Json::parse(*line); reply.value("cmd", "") == cmd) return reply;
  }
  return Json{{"ok", false}, {"error", "no reply to " + cmd}};
}

Json call(Child& host, const std::string& cmd, const Json& args = Json::object()) {
  host.write(Json{{"cmd", cmd}, {"args", args}}.dump() + "\n");
  return reply_to(host, cmd);
}

// Sends start_capture to a headless host that is up and connected to the server, and reads the
// Sample channel for `seconds`, noting when each block arrives.
Capture capture_for(const std::string& target, double seconds) {
  Child host({HUSHWAVE_EXE, "invoke"}, true, true);
  Capture capture;
  EXPECT_TRUE(call(host, "list_capture_targets").value("ok", false));
  const auto start = Clock::now();
  host.write(Json{{"cmd", "start_capture"}, {"args", {{"channel", "$channel"}, {"targetId", target}}}}.dump() + "\n");
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    auto line = host.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    if (!line || line->empty()) continue;
    const double at = std::chrono::duration<double>(Clock::now() - start).count();
    if ((*line)[0] != '[') {
      capture.reply = Json::parse(*line);
      continue;
    }
    for (const auto& v : Json::parse(*line)) capture.samples.push_back(v.is_null() ? 0.0f : v.get<float>());
    capture.arrivals.push_back({at, capture.samples.size() / 2});
  }
  EXPECT_TRUE(call(host, "stop_capture").value("ok", false));
  host.close_input();
  EXPECT_EQ(host.wait(), 0);
  return capture;
}

// What the server holds of a process's stream ahead of its sink, in seconds; -1 without one.
double server_buffer_seconds(pid_t pid) {
  for (const auto& input : pactl("sink-inputs")) {
    if (input["properties"].value("application.process.id", "") == std::to_string(pid)) {
      return input["buffer_latency_usec"].get<double>() / 1e6;
    }
  }
  return -1;
}

struct StartCase {
  const char* name;
  bool buffered;  // the player keeps about 2 s in the server, as most players do
  bool per_app;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class CaptureStart : public testing::TestWithParam<StartCase> {};

TEST_P(CaptureStart, DeliversTheToneInRealTimeFromTheStart) {
  REQUIRE_SOUND_SERVER();
  const auto& c = GetParam();
  auto player = c.buffered ? play_buffered_tone("fake_speakers", kTone) : play_tone("fake_speakers", kTone);
  ASSERT_EQ(wait_for_stream(player->pid()), "fake_speakers");
  double buffer = server_buffer_seconds(player->pid());
  // PipeWire's pulse server holds a player's sound too, but reports no figure for it.
  const bool reported = sound_server() != "pipewire";
  for (int i = 0; i < 100 && c.buffered && reported && buffer < 1.0; ++i) {
    std::this_thread::sleep_for(20ms);
    buffer = server_buffer_seconds(player->pid());
  }
  if (c.buffered) {
    if (reported) {
      ASSERT_GE(buffer, 1.0) << "the player keeps its sound buffered";
    }
  } else {
    ASSERT_LT(buffer, 0.1) << "the player keeps little buffered";
  }

  auto capture = capture_for(c.per_app ? "pid:" + std::to_string(player->pid()) : "system", kRunSeconds);
  ASSERT_TRUE(capture.reply.value("ok", false)) << capture.reply.dump();
  ASSERT_FALSE(capture.arrivals.empty());

  // Behind: wall time not yet delivered. Ahead: delivered beyond the wall time, which only a
  // burst of stale buffered sound could be.
  double behind = 0, behind_at = 0, ahead = 0;
  for (const auto& arrival : capture.arrivals) {
    const double delivered = double(arrival.frames) / kRate;
    if (arrival.at >= kStartSeconds && arrival.at - delivered > behind) {
      behind = arrival.at - delivered;
      behind_at = arrival.at;
    }
    ahead = std::max(ahead, delivered - arrival.at);
  }
  EXPECT_LE(behind, kStartSeconds + kReadSlackSeconds)
      << behind << " s of real time missing at " << behind_at << " s; delivered "
      << double(capture.arrivals.back().frames) / kRate << " s in " << capture.arrivals.back().at << " s";
  EXPECT_LE(ahead, kReadSlackSeconds) << "delivered ahead of real time";
  // No bound on these: the figures are for the record.
  std::cout << "[ figure   ] " << sound_server() << " " << c.name << ": delivered "
            << double(capture.arrivals.back().frames) / kRate << " s in " << capture.arrivals.back().at
            << " s, first block after " << capture.arrivals.front().at * 1000 << " ms, at most " << behind * 1000
            << " ms behind real time after " << kStartSeconds * 1000 << " ms\n";

  // The application's tone from 0.2 s into what was delivered, in windows of 0.1 s: the first
  // one, and nearly all (a player that keeps 20 ms may itself run dry on a busy machine).
  const std::size_t window = kRate / 10;
  const std::size_t from = std::size_t(kStartSeconds * kRate);
  const std::size_t windows = (capture.samples.size() / 2 - std::min(capture.samples.size() / 2, from)) / window;
  std::vector<std::size_t> toneless;
  for (std::size_t w = 0; w < windows; ++w) {
    const float* at = capture.samples.data() + 2 * (from + w * window);
    const bool tone = std::abs(rms(at, 2 * window) - 0.5 / std::sqrt(2.0)) < 0.03 &&
                      std::abs(frequency(at, window, kRate) - kTone) < 5.0;
    if (!tone) toneless.push_back(w);
  }
  ASSERT_GE(windows, 20u) << "too little sound to judge";
  EXPECT_TRUE(toneless.empty() || toneless.front() != 0) << "no tone at " << kStartSeconds << " s";
  EXPECT_LE(toneless.size(), windows / 10)
      << "no tone in " << toneless.size() << " of " << windows << " windows, the first at "
      << kStartSeconds + 0.1 * toneless.front() << " s";
}

INSTANTIATE_TEST_SUITE_P(Players, CaptureStart,
                         testing::Values(StartCase{"LowLatencyPerApp", false, true},
                                         StartCase{"LowLatencySystem", false, false},
                                         StartCase{"BufferedPerApp", true, true},
                                         StartCase{"BufferedSystem", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
