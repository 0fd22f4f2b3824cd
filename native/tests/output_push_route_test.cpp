// The byte route that feeds native playback: decoding, texts and order over the worker pool.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/binary_routes.h"
#include "output/playback.h"
#include "output/push_route.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_event_loop.h"

namespace {

using hushwave::bridge::Bytes;
using hushwave::output::kPushRouteMaxBytes;
using hushwave::output::OutputPlaybackState;
using hushwave::output::samples_from_bytes;
using hushwave::platform::PageRequest;
using hushwave::platform::PageResponse;
using hushwave::platform::audio::SampleFormat;
using hushwave::platform::sim::SimOutputHost;

// Little-endian, whatever this machine's order.
Bytes le_bytes(const std::vector<float>& samples) {
  Bytes out;
  for (float x : samples) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    // The low byte goes out first: 1.0f has the bits 0x3f800000 and becomes 00 00 80 3f, the bytes
    // that the "byte order" case spells out by hand.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return out;
}

TEST(OutputPushRoute, BodiesDecodeAsLittleEndianFloats) {
  // Non-finite input has a defined result: NaN decodes to 0 and an infinity to the largest finite
  // value of its sign, while the subnormal 1e-45f comes through unflushed. NaN never equals
  // itself, so a decoder that let it through would fail the comparison.
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* label;
    Bytes body;
    std::vector<float> samples;
    std::string error;
  } cases[] = {
      {"empty", {}, {}, ""},
      {"byte order", {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0}, {1.0f, -2.0f}, ""},
      {"an odd count stays for the ring to cut", le_bytes({0.5f, -0.5f, 0.25f}), {0.5f, -0.5f, 0.25f}, ""},
      {"non-finite", le_bytes({std::nanf(""), kInf, -kInf, 1e-45f}), {0.0f, kMax, -kMax, 1e-45f}, ""},
      {"a partial sample",
       {0x00, 0x00, 0x80, 0x3f, 0x00},
       {},
       "A body of 5 bytes is not a whole number of 32-bit samples."},
  };
  for (const auto& c : cases) {
    auto decoded = samples_from_bytes(c.body);
    EXPECT_EQ(decoded.error(), c.error) << c.label;
    if (decoded) {
      EXPECT_EQ(*decoded, c.samples) << c.label;
    }
  }
}

// Members are built in this order and destroyed in reverse, so the loop, pool and events that
// routes is given exist before it and outlive it.
struct PushRoute {
  hushwave::platform::sim::SimEventLoop loop;
  // Two threads, as the host has: consecutive requests may land on either.
  hushwave::bridge::WorkerPool pool{2};
  hushwave::bridge::HostEvents events{loop, hushwave::bridge::host_event_registry()};
  hushwave::bridge::BinaryRoutes routes{loop, pool, events};
  std::shared_ptr<SimOutputHost> host = std::make_shared<SimOutputHost>();
  OutputPlaybackState state{host};

  PushRoute() {
    // The device is stereo, which is why the tests count two samples to a frame.
    host->devices_list.push_back(
        {{"h0", "speakers", "Speakers"}, hushwave::platform::audio::StreamConfig{48000, 2, SampleFormat::F32}});
    host->default_uid = "speakers";
    hushwave::output::register_output_routes(routes, state);
  }

  // As the page does: one request, awaited.
  PageResponse post(Bytes body) {
    // The callback writes to this local by reference, so post() must not return before it has run.
    std::optional<PageResponse> answer;
    routes.serve(PageRequest{"POST", "/_host/push_native_output_samples", "", std::move(body)},
                 [&](PageResponse r) { answer = std::move(r); });
    while (!answer) {
      // A turn with nothing to run does not mean the request is finished: a pool thread may still
      // be working on it, so yield and look again.
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
    return *answer;
  }

  // Counts samples, not frames, and needs playback to have been started, because it pulls from the
  // host's stream.
  std::vector<float> render(std::size_t samples) {
    auto bytes = host->stream->render(samples);
    std::vector<float> out(samples);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }
};

std::string text(const PageResponse& r) { return std::string(r.body.begin(), r.body.end()); }

TEST(OutputPushRoute, RefusesLikeTheCommandAndWithinItsLimit) {
  PushRoute r;
  // The oversized body is four bytes over, not one, so it still holds whole samples and only the
  // size limit can refuse it.
  struct Case {
    const char* label;
    bool running;
    Bytes body;
    int status;
    std::string text;
  } cases[] = {
      {"stopped", false, le_bytes({0.1f, 0.2f}), 400, "Native output playback is not running."},
      {"a partial sample", true, Bytes(7), 400, "A body of 7 bytes is not a whole number of 32-bit samples."},
      {"past the limit", true, Bytes(kPushRouteMaxBytes + 4), 413,
       "Host route push_native_output_samples takes at most 65536 bytes"},
  };
  for (const auto& c : cases) {
    // One fixture serves all the cases, so playback is switched only when a case needs the other
    // state. The last case leaves it running, which the largest body below relies on.
    if (c.running != r.state.status().running) {
      if (c.running) {
        ASSERT_TRUE(r.state.start(std::nullopt));
      } else {
        r.state.stop();
      }
    }
    auto answer = r.post(c.body);
    EXPECT_EQ(answer.status, c.status) << c.label;
    EXPECT_EQ(text(answer), c.text) << c.label;
    EXPECT_EQ(r.state.status().buffered_frames, 0u) << c.label;
  }
  // The largest body goes through whole: four blocks.
  auto largest = r.post(le_bytes(std::vector<float>(kPushRouteMaxBytes / sizeof(float), 0.5f)));
  EXPECT_EQ(largest.status, 200);
  EXPECT_TRUE(largest.body.empty());
  // 65536 bytes are 16384 floats, or 8192 stereo frames, so each of the four blocks is 2048
  // frames.
  EXPECT_EQ(r.state.status().buffered_frames, 4 * hushwave::output::kPushBlockFrames);
}

// Blocks posted one after another, each awaited as the page's push loop does, play in the order
// they were posted, though the pool's two threads take turns handling them.
TEST(OutputPushRoute, AwaitedBlocksPlayInOrderWithATrailingOddSampleIgnored) {
  PushRoute r;
  ASSERT_TRUE(r.state.start(std::nullopt));
  std::vector<float> expected;
  for (int block = 0; block < 40; ++block) {
    std::vector<float> samples;
    // Each sample carries its own position, 0 to 2559, so a lost, repeated or swapped block shows
    // up in the final comparison. Integers this small are exact in a float.
    for (int i = 0; i < 64; ++i) samples.push_back(static_cast<float>(block * 64 + i));
    expected.insert(expected.end(), samples.begin(), samples.end());
    samples.push_back(-1.0f);  // odd: cut by the ring, as the command's
    auto answer = r.post(le_bytes(samples));
    ASSERT_EQ(answer.status, 200) << text(answer);
  }
  // Each post carries 65 samples, of which 32 frames are kept, so 40 posts give 1280. A kept -1
  // would also swap left and right for everything after it.
  EXPECT_EQ(r.state.status().buffered_frames, expected.size() / 2);
  EXPECT_EQ(r.render(expected.size()), expected);
}

}  // namespace
