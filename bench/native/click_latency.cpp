// Latency from a click played into a captured application to its arrival on the Sample channel,
// against a plain record stream on the same tap monitor (the baseline) in the same run.
// Needs the daemon of scripts/test-env and the host executable: click_latency HUSHWAVE_EXE.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "tests/integration/subprocess.h"

namespace {

using hushwave::testing::Child;
using hushwave::testing::run;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kClicks = 20;
// One period is 48000 * 300 / 1000 = 14400 frames at the rate used here.
constexpr auto kClickPeriod = 300ms;

// Arrival times of clicks: the first loud sample after a quiet stretch.
struct ClickDetector {
  std::vector<Clock::time_point> arrivals;
  // Starts at a full second, so a click at the very start of a stream is counted too.
  long quiet = kRate;  // frames since the last loud one

  // Only the left sample of each frame is tested, and all clicks in a block get the block's
  // arrival time, so the timing is no finer than one block.
  void feed(const float* stereo, std::size_t frames, Clock::time_point now) {
    for (std::size_t i = 0; i < frames; ++i) {
      if (stereo[2 * i] > 0.5f) {
        // The 4800 quiet frames (100 ms) asked for here keep one burst from counting more than
        // once: its 48 loud frames reset the count, and the next burst comes after some 14350
        // silent ones.
        if (quiet > kRate / 10) arrivals.push_back(now);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
  }
};

// Asks pactl up to 100 times with 20 ms between tries, since the tap sink may show up late; an
// empty string means it never did.
std::string tap_sink() {
  for (int i = 0; i < 100; ++i) {
    for (const auto& sink : nlohmann::json::parse(run({"pactl", "-f", "json", "list", "sinks"}))) {
      std::string name = sink["name"];
      if (name.starts_with("hushwave_tap_")) return name;
    }
    std::this_thread::sleep_for(20ms);
  }
  return "";
}

// Sorts its own copy. An even count gives the upper middle value, so {1, 2, 3, 4} yields 3; an
// empty list yields 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: click_latency HUSHWAVE_EXE\n");
    return 2;
  }
  // The captured application: a player fed by us, so we choose when the clicks happen.
  Child player({"pacat", "--playback", "--latency-msec=10", "--format=float32le", "--rate=48000", "--channels=2",
                "--raw", "-d", "fake_speakers"},
               true, false);
  std::atomic<bool> playing = true;
  std::thread feeder([&] {
    std::vector<float> chunk(kRate / 100 * 2);  // 10 ms
    auto next = Clock::now();
    long frame = 0;
    const long period = kRate * kClickPeriod.count() / 1000;
    while (playing) {
      for (std::size_t i = 0; i < chunk.size() / 2; ++i, ++frame) {
        // The first burst is at frame 57600 (1.2 s), the first multiple of 14400 past 48000; the
        // one at 43200 is still held back.
        bool click = frame % period < 48 && frame > kRate;  // 1 ms bursts after a second of silence
        chunk[2 * i] = chunk[2 * i + 1] = click ? 0.9f : 0.0f;
      }
      try {
        player.write(std::string(reinterpret_cast<const char*>(chunk.data()), chunk.size() * 4));
      } catch (...) {
        // An exception leaving the thread function would terminate the program, so a failed write
        // just ends the feeding.
        return;
      }
      // Counting from the previous deadline, not from now, keeps the time spent writing from
      // adding up as drift.
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });
  std::this_thread::sleep_for(300ms);

  Child host({argv[1], "invoke"}, true, true);
  host.write(nlohmann::json{{"cmd", "start_capture"},
                            {"args", {{"channel", "$channel"}, {"targetId", "pid:" + std::to_string(player.pid())}}}}
                 .dump() +
             "\n");
  // Sample blocks are lines that start with '[' and may arrive ahead of the command's reply, so
  // they are skipped here.
  auto reply = host.read_line(10s);
  while (reply && !reply->empty() && (*reply)[0] == '[') reply = host.read_line(10s);
  if (!reply || reply->find("\"ok\":true") == std::string::npos) {
    std::fprintf(stderr, "start_capture failed: %s\n", reply ? reply->c_str() : "(no reply)");
    playing = false;
    feeder.join();
    return 1;
  }
  auto tap = tap_sink();
  Child baseline({"parec", "-d", tap + ".monitor", "--format=float32le", "--rate=48000", "--channels=2", "--raw",
                  "--latency-msec=10"},
                 false, true);

  ClickDetector channel_clicks, baseline_clicks;
  std::vector<double> block_frames;
  auto end = Clock::now() + kClickPeriod * (kClicks + 8);
  std::thread base_reader([&] {
    while (Clock::now() < end) {
      auto bytes = baseline.read_bytes(480 * 8, 100ms);
      std::vector<float> samples(bytes.size() / 4);
      std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
      baseline_clicks.feed(samples.data(), samples.size() / 2, Clock::now());
    }
  });
  while (Clock::now() < end) {
    auto line = host.read_line(100ms);
    // Taken before the JSON is parsed, so parsing does not count as latency.
    auto now = Clock::now();
    if (!line || line->empty() || (*line)[0] != '[') continue;
    std::vector<float> samples;
    for (const auto& v : nlohmann::json::parse(*line)) samples.push_back(v.is_null() ? 0.0f : v.get<float>());
    block_frames.push_back(double(samples.size() / 2));
    channel_clicks.feed(samples.data(), samples.size() / 2, now);
  }
  // Only after this join may baseline_clicks be read here, as the reader thread fills it without a
  // lock.
  base_reader.join();
  playing = false;
  feeder.join();
  host.write("{\"cmd\":\"stop_capture\"}\n");
  host.close_input();
  host.wait();

  // Pair each channel arrival with the baseline arrival of the same click.
  std::vector<double> added;
  for (auto t : channel_clicks.arrivals) {
    auto match =
        std::min_element(baseline_clicks.arrivals.begin(), baseline_clicks.arrivals.end(),
                         [&](auto a, auto b) { return std::abs((t - a).count()) < std::abs((t - b).count()); });
    if (match == baseline_clicks.arrivals.end()) continue;
    double ms = std::chrono::duration<double, std::milli>(t - *match).count();
    // Half a click period: a partner further off belongs to another click. If the baseline missed
    // one, the nearest is about 300 ms away and the pair is dropped.
    if (std::abs(ms) < 150) added.push_back(ms);
  }
  if (added.size() > kClicks) added.resize(kClicks);
  const double fragment_ms = 10.0;
  std::printf("clicks matched: %zu (channel %zu, baseline %zu)\n", added.size(), channel_clicks.arrivals.size(),
              baseline_clicks.arrivals.size());
  std::printf("median block: %.0f frames (%.1f ms)\n", median(block_frames), median(block_frames) * 1000.0 / kRate);
  std::printf(
      "added latency vs. a plain record stream, median: %.2f ms (target: within %.0f ms = 2 fragments of %.0f ms)\n",
      median(added), 2 * fragment_ms, fragment_ms);
  return added.empty() ? 1 : 0;
}
