/*
 * Tests the path of a sample from a push to the device: the ring buffer that drops old frames and
 * counts missing ones, the conversion to the device's sample format, and the playback state that
 * ties both to a stream. The ring is first driven directly, with numbered frames that reveal loss
 * or reordering, and then through OutputPlaybackState on a simulated host whose stream is rendered
 * by hand or from a second thread. Pushing needs a started stream, and stopping releases it. The
 * counters must balance throughout: frames pushed equal those played, dropped and still buffered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include "output/playback.h"
#include "output/sample_format.h"
#include "platform/sim/sim_audio.h"
#include "test_host.h"

namespace {

using hushwave::Failure;
using hushwave::Json;
using hushwave::output::FillBound;
using hushwave::output::kPushBlockFrames;
using hushwave::output::OutputPlaybackState;
using hushwave::output::OutputRingBuffer;
using hushwave::output::PlaybackStatus;
using hushwave::platform::audio::SampleFormat;
using hushwave::platform::audio::StreamConfig;
using hushwave::platform::sim::SimOutputHost;

// The capacity is a quarter of a second of frames, but at least 4096: 48000 / 4 is 12000, while
// 16000 / 4 is only 4000 and is raised. A rate of 0 gets the minimum too, never an empty ring.
TEST(OutputRingBuffer, CapacityFollowsTheRate) {
  EXPECT_EQ(OutputRingBuffer::capacity_for(48000), 12000u);
  EXPECT_EQ(OutputRingBuffer::capacity_for(44100), 11025u);
  EXPECT_EQ(OutputRingBuffer::capacity_for(16000), 4096u);
  EXPECT_EQ(OutputRingBuffer::capacity_for(0), 4096u);
}

// Frame i of a test stream: left i, right -i, so order and pairing show.
std::vector<float> frames(std::size_t first, std::size_t count) {
  std::vector<float> out;
  for (std::size_t i = first; i < first + count; ++i) {
    out.push_back(static_cast<float>(i));
    out.push_back(-static_cast<float>(i));
  }
  return out;
}

// An overfull push drops from the old end. With a capacity of 4096, 4086 queued frames and 30 more
// make 4116, so frames 0 to 19 go and the first one popped is 20. A push larger than the ring also
// loses its own first frames.
TEST(OutputRingBuffer, OverfillKeepsTheNewestFramesAndCountsTheRest) {
  struct Case {
    const char* label;
    std::size_t queued;  // frames pushed first, from 0 on
    std::size_t pushed;  // then these, numbered on
    std::size_t dropped;
  };
  const std::size_t c = OutputRingBuffer::capacity_for(16000);
  const Case cases[] = {
      {"one push past the capacity", 0, c + 100, 100},
      {"a push onto a queue", c - 10, 30, 20},
      {"a push that replaces all", 50, 2 * c, c + 50},
      {"an exact fill", 10, c - 10, 0},
  };
  for (const auto& k : cases) {
    OutputRingBuffer ring(16000);
    ring.push(frames(0, k.queued));
    auto second = frames(k.queued, k.pushed);
    second.push_back(1e6f);  // an odd trailing sample is ignored
    ring.push(second);
    EXPECT_EQ(ring.buffered_frames(), std::min(c, k.queued + k.pushed)) << k.label;
    EXPECT_EQ(ring.dropped(), k.dropped) << k.label;
    // The number of the oldest frame kept: all that were pushed, less those still in the ring.
    std::size_t expected = k.queued + k.pushed - ring.buffered_frames();
    float l, r;
    while (ring.pop_frame(l, r)) {
      ASSERT_EQ(l, static_cast<float>(expected)) << k.label;
      ASSERT_EQ(r, -static_cast<float>(expected)) << k.label;
      ++expected;
    }
    EXPECT_EQ(expected, k.queued + k.pushed) << k.label << ": the newest frames, in order";
    // The pop that ended the loop found the ring empty and counts as the one underrun.
    EXPECT_EQ(ring.underruns(), 1u) << k.label;
  }
}

TEST(OutputRingBuffer, WrapsAroundAndCountsEachMissingFrame) {
  OutputRingBuffer ring(48000);
  const std::size_t c = ring.capacity();
  float l, r;
  // A pop from an empty ring fails and is counted each time, not once per gap.
  EXPECT_FALSE(ring.pop_frame(l, r));
  EXPECT_FALSE(ring.pop_frame(l, r));
  EXPECT_EQ(ring.underruns(), 2u);
  // Three times round the ring in blocks that do not divide it.
  std::size_t next_in = 0, next_out = 0;
  // Each round adds 1000 frames and takes 900, so 36 rounds end with 3600 buffered and never come
  // near the capacity of 12000. Any drop would therefore be a wrapping error.
  while (next_in < 3 * c) {
    ring.push(frames(next_in, 1000));
    next_in += 1000;
    for (int i = 0; i < 900; ++i) {
      ASSERT_TRUE(ring.pop_frame(l, r));
      ASSERT_EQ(l, static_cast<float>(next_out++));
    }
  }
  EXPECT_EQ(ring.buffered_frames(), next_in - next_out);
  EXPECT_EQ(ring.dropped(), 0u);
  EXPECT_EQ(ring.underruns(), 2u);
}

TEST(OutputRingBuffer, TheFillBoundFollowsTheRate) {
  struct Case {
    std::uint32_t rate;
    // Both limits are one block of 2048 frames plus a time: 40 ms for the high-water mark and 20
    // ms for the target. At 44100 that is 1764 and 882 frames. The number of pushes does not
    // depend on the rate.
    std::size_t high_water, target;
  } cases[] = {{48000, 2048 + 1920, 2048 + 960}, {44100, 2048 + 1764, 2048 + 882}, {8000, 2048 + 320, 2048 + 160}};
  for (const auto& c : cases) {
    auto bound = FillBound::for_rate(c.rate);
    EXPECT_EQ(bound.high_water, c.high_water) << c.rate;
    EXPECT_EQ(bound.target, c.target) << c.rate;
    EXPECT_EQ(bound.pushes, 4u) << c.rate;
  }
}

// The device and the page as the ring sees them: each step the device takes `pop` frames, then
// the page pushes `pushes` blocks. At 48 kHz the bound trims a fill that stayed above 3968
// frames for four pushes back to 3008 (one block + 20 ms).
TEST(OutputRingBuffer, AFillThatStaysHighIsTrimmedToTheTarget) {
  constexpr std::size_t B = kPushBlockFrames;
  // The pop comes before the pushes, so a first step with pop 0 only fills the ring and causes no
  // underrun.
  struct Step {
    std::size_t pop;
    unsigned pushes;
  };
  struct Case {
    const char* label;
    FillBound bound;
    std::vector<Step> start;
    Step steady;
    std::size_t dropped, underruns, fill;  // fill: after the last push
  };
  // The trim is measured from the lowest fill of the four pushes, not the latest. In the last row
  // the fills go 4096, 6144, 4096, 6144, so 4096 - 3008 = 1088 frames are dropped. After that
  // every second push leaves just 3008, below the mark, and nothing more goes.
  const FillBound bound = FillBound::for_rate(48000);
  const Case cases[] = {
      {"steady blocks are never trimmed", bound, {{0, 1}}, {B, 1}, 0, 0, B},
      // From 3008, one block 31 ms early (4508 after it) and the next on time: a spike, kept.
      {"one early block", bound, {{0, 1}, {B - 960, 1}, {B - 1500, 1}, {B + 1500, 1}}, {B, 1}, 0, 0, B + 960},
      // The fills after pushes go 4096, 6144, 6144, 6144: 4096 - 3008 goes first, then the
      // 2048 still above the target four pushes later.
      {"a start-up burst of three blocks", bound, {{0, 3}}, {B, 1}, 3136, 0, B + 960},
      {"without a bound a burst stays", FillBound{}, {{0, 3}}, {B, 1}, 0, 0, 3 * B},
      // From 3008 the device takes two blocks before the late one comes: 1088 frames of
      // silence, which the trim gives back once the next blocks arrive on time.
      {"a late block", bound, {{0, 1}, {B - 960, 1}, {2 * B, 2}}, {B, 1}, 1088, 1088, B + 960},
      // Blocks in pairs are kept as long as the fill falls below the high-water mark between
      // them; a pair that always leaves a spare block is trimmed to its low point.
      {"blocks in pairs", bound, {{0, 2}}, {2 * B, 2}, 0, 0, 2 * B},
      {"blocks in pairs with a block to spare", bound, {{0, 3}}, {2 * B, 2}, 1088, 0, 2 * B + 960},
  };
  for (const auto& k : cases) {
    OutputRingBuffer ring(48000, k.bound);
    std::size_t next_in = 0, next_out = 0;
    bool ordered = true;
    auto step = [&](const Step& s) {
      float l, r;
      for (std::size_t i = 0; i < s.pop; ++i) {
        // A missing frame is silence for the device; the ring counts it, and the order check has
        // nothing to compare.
        if (!ring.pop_frame(l, r)) continue;
        // Trimmed frames are skipped, never reordered.
        ordered = ordered && l >= static_cast<float>(next_out);
        // Taken from the frame itself rather than counted up, so a trimmed gap moves the
        // expectation on.
        next_out = static_cast<std::size_t>(l) + 1;
      }
      for (unsigned i = 0; i < s.pushes; ++i) {
        ring.push(frames(next_in, B));
        next_in += B;
      }
    };
    for (const auto& s : k.start) step(s);
    // Twenty steps leave room for several trims in a row, as the start-up burst needs two, and
    // then show that the fill holds still at its final level.
    for (int i = 0; i < 20; ++i) step(k.steady);
    EXPECT_EQ(ring.dropped(), k.dropped) << k.label;
    EXPECT_EQ(ring.underruns(), k.underruns) << k.label;
    EXPECT_EQ(ring.buffered_frames(), k.fill) << k.label;
    EXPECT_TRUE(ordered) << k.label;
  }
}

// One thread pushes numbered frames, as the page's blocks arrive; another pops them, as the
// device does. Every frame the consumer gets is whole (left and right of the same frame) and
// newer than the one before, and each pushed frame is either played or counted as dropped,
// with and without the fill bound trimming on the producer's side.
TEST(OutputRingBuffer, AConcurrentPushAndPopLoseNothingUncounted) {
  for (const FillBound& bound : {FillBound{}, FillBound::for_rate(16000)}) {
    OutputRingBuffer ring(16000, bound);
    // 40 times 4096 is exactly 80 blocks of 2048. The total must stay a multiple of the block, or
    // the producer would push past it and the sums below would fail.
    const std::size_t total = 40 * ring.capacity();
    std::atomic<bool> pushed_all{false};
    std::thread producer([&] {
      for (std::size_t next = 0; next < total; next += 2048) ring.push(frames(next, 2048));
      pushed_all = true;
    });
    std::size_t played = 0;
    // Starts below frame 0, so that the first frame passes the strict comparison.
    float last = -1, l, r;
    bool ordered = true, whole = true;
    for (;;) {
      // The flag is read before the pop. Read after a failed pop, it could turn true just as the
      // last block arrived, and the loop would end with frames still in the ring, neither played
      // nor dropped.
      const bool done = pushed_all.load();
      if (ring.pop_frame(l, r)) {
        ordered = ordered && l > last;
        whole = whole && r == -l;
        last = l;
        ++played;
      } else if (done) {
        break;
      }
    }
    producer.join();
    EXPECT_TRUE(ordered) << bound.high_water;
    EXPECT_TRUE(whole) << bound.high_water;
    // The consumer stopped only on an empty ring, so no third term for buffered frames is needed.
    EXPECT_EQ(played + ring.dropped(), total) << bound.high_water;
    EXPECT_EQ(last, static_cast<float>(total - 1)) << "the newest frame is never dropped";
  }
}

// T cannot be deduced and must be the format's storage type: the 24-bit formats use a 32-bit
// integer for each sample. A narrower T would let the conversion write past the vector.
template <typename T>
std::vector<T> convert(SampleFormat format, const std::vector<float>& in) {
  std::vector<T> out(in.size());
  hushwave::output::convert_samples(in.data(), in.size(), format, out.data());
  return out;
}

template <typename T>
T silence(SampleFormat format) {
  T value{};
  // Fills the value with a pattern that is silence in no tested format, so a write that did
  // nothing would be noticed.
  std::memset(&value, 0x5A, sizeof value);
  hushwave::output::write_silence(format, &value, 1);
  return value;
}

TEST(SampleFormats, ConversionsScaleClampAndTruncate) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> x = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -2.0f, 0.99999f, -0.00001f, inf, -inf};
  using I64 = std::int64_t;
  constexpr I64 kMax64 = std::numeric_limits<I64>::max(), kMin64 = std::numeric_limits<I64>::min();
  EXPECT_EQ(convert<std::int8_t>(SampleFormat::I8, x),
            (std::vector<std::int8_t>{0, 64, -64, 127, -128, 127, -128, 127, 0, 127, -128}));
  EXPECT_EQ(convert<std::int16_t>(SampleFormat::I16, x),
            (std::vector<std::int16_t>{0, 16384, -16384, 32767, -32768, 32767, -32768, 32767, 0, 32767, -32768}));
  EXPECT_EQ(convert<std::int32_t>(SampleFormat::I24, x),
            (std::vector<std::int32_t>{0, 4194304, -4194304, 8388607, -8388608, 8388607, -8388608, 8388524, -83,
                                       8388607, -8388608}));
  EXPECT_EQ(convert<std::int32_t>(SampleFormat::I32, x),
            (std::vector<std::int32_t>{0, 1073741824, -1073741824, 2147483647, -2147483647 - 1, 2147483647,
                                       -2147483647 - 1, 2147462144, -21474, 2147483647, -2147483647 - 1}));
  // 1.0 scales to 2^63, one more than the type can hold. Converting such a float is undefined in
  // C++, so the limit has to be applied first, and for the infinities too.
  auto i64 = convert<I64>(SampleFormat::I64, x);
  EXPECT_EQ(i64[1], I64{1} << 62);
  EXPECT_EQ(i64[3], kMax64);
  EXPECT_EQ(i64[4], kMin64);
  EXPECT_EQ(i64[9], kMax64);
  EXPECT_EQ(i64[10], kMin64);
  // Unsigned formats are the signed result moved up by half the range. The tiny negative sample
  // gives 128, not 127, because the cut toward zero comes before the shift.
  EXPECT_EQ(convert<std::uint8_t>(SampleFormat::U8, x),
            (std::vector<std::uint8_t>{128, 192, 64, 255, 0, 255, 0, 255, 128, 255, 0}));
  EXPECT_EQ(convert<std::uint16_t>(SampleFormat::U16, {0.0f, 1.0f, -1.0f}),
            (std::vector<std::uint16_t>{32768, 65535, 0}));
  EXPECT_EQ(convert<std::uint32_t>(SampleFormat::U24, {0.0f, 1.0f, -1.0f}),
            (std::vector<std::uint32_t>{8388608, 16777215, 0}));
  EXPECT_EQ(convert<std::uint32_t>(SampleFormat::U32, {0.0f, 1.0f, -1.0f}),
            (std::vector<std::uint32_t>{2147483648u, 4294967295u, 0}));
  EXPECT_EQ(convert<std::uint64_t>(SampleFormat::U64, {0.0f, 1.0f, -1.0f}),
            (std::vector<std::uint64_t>{std::uint64_t{1} << 63, ~std::uint64_t{0}, 0}));
  // Float formats are passed through unclamped, so -3.0 stays -3.0.
  EXPECT_EQ(convert<float>(SampleFormat::F32, {0.25f, -3.0f}), (std::vector<float>{0.25f, -3.0f}));
  // Widening keeps the float's own value; comparing with the double 0.1 would fail.
  EXPECT_EQ(convert<double>(SampleFormat::F64, {0.1f}), (std::vector<double>{double(0.1f)}));
}

TEST(SampleFormats, SilenceNamesAndSupport) {
  EXPECT_EQ(silence<std::int8_t>(SampleFormat::I8), 0);
  EXPECT_EQ(silence<std::int16_t>(SampleFormat::I16), 0);
  EXPECT_EQ(silence<std::int32_t>(SampleFormat::I24), 0);
  EXPECT_EQ(silence<std::int32_t>(SampleFormat::I32), 0);
  EXPECT_EQ(silence<std::int64_t>(SampleFormat::I64), 0);
  // Silence is the middle of an unsigned range, 2^(bits - 1), so zeroed memory would be full
  // negative deflection.
  EXPECT_EQ(silence<std::uint8_t>(SampleFormat::U8), 128);
  EXPECT_EQ(silence<std::uint16_t>(SampleFormat::U16), 32768);
  EXPECT_EQ(silence<std::uint32_t>(SampleFormat::U24), 8388608u);
  EXPECT_EQ(silence<std::uint32_t>(SampleFormat::U32), 2147483648u);
  EXPECT_EQ(silence<std::uint64_t>(SampleFormat::U64), std::uint64_t{1} << 63);
  EXPECT_EQ(silence<float>(SampleFormat::F32), 0.0f);
  EXPECT_EQ(silence<double>(SampleFormat::F64), 0.0);
  std::vector<std::string> names;
  // Casting the index ties the list to the enumerators' values 0 to 14; inserting or reordering
  // formats shifts the names. The DSD formats have names although playback does not support them.
  for (int i = 0; i <= 14; ++i) names.emplace_back(hushwave::output::format_name(static_cast<SampleFormat>(i)));
  EXPECT_EQ(names, (std::vector<std::string>{"i8", "i16", "i24", "i32", "i64", "u8", "u16", "u24", "u32", "u64", "f32",
                                             "f64", "dsdu8", "dsdu16", "dsdu32"}));
  EXPECT_TRUE(hushwave::output::is_supported(SampleFormat::F64));
  EXPECT_FALSE(hushwave::output::is_supported(SampleFormat::DsdU8));
}

// A playback state on a host with one default device. The host is declared first because the state
// is built from it, and the test keeps its own pointer to inject failures and inspect the stream.
// The device is added after the state exists, so the state has to read the list when it starts or
// probes.
struct Playback {
  std::shared_ptr<SimOutputHost> host = std::make_shared<SimOutputHost>();
  OutputPlaybackState state{host};

  explicit Playback(StreamConfig config = {48000, 2, SampleFormat::F32}) {
    host->devices_list.push_back({{"h0", "speakers", "Speakers"}, config});
    host->default_uid = "speakers";
  }

  // Takes a count of samples, not frames, and needs a started stream of format F32: the bytes are
  // copied over as floats, four for each sample.
  std::vector<float> render_f32(std::size_t samples) {
    auto bytes = host->stream->render(samples);
    std::vector<float> out(samples);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }
};

TEST(OutputPlayback, StartPushRenderAndStatusCounters) {
  Playback p;
  auto started = p.state.start(std::nullopt);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(to_json(*started), (Json{{"running", true},
                                     {"backend", "sim"},
                                     {"deviceId", "pulse:speakers"},
                                     {"deviceName", "Speakers"},
                                     {"sampleRate", 48000},
                                     {"channels", 2},
                                     {"sampleFormat", "f32"},
                                     {"bufferedFrames", 0},
                                     {"underruns", 0},
                                     {"droppedFrames", 0},
                                     {"reason", nullptr}}));
  ASSERT_TRUE(p.host->stream && p.host->stream->playing);
  EXPECT_TRUE(p.state.push(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(p.state.status().buffered_frames, 2u);
  // Eight samples are four stereo frames: two come from the ring and two are silence, which makes
  // the 2 underruns below.
  EXPECT_EQ(p.render_f32(8), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 0, 0}));
  auto status = p.state.status();
  EXPECT_EQ(status.buffered_frames, 0u);
  EXPECT_EQ(status.underruns, 2u);

  // 12100 frames meet a ring of 12000, so the oldest 100 are dropped within this single push.
  EXPECT_TRUE(p.state.push(std::vector<float>(2 * 12100, 0.5f)));
  EXPECT_EQ(p.state.status().dropped_frames, 100u);
  EXPECT_EQ(p.state.status().buffered_frames, 12000u);

  EXPECT_EQ(p.state.start(std::nullopt).error(), "Native output playback is already running.");
  // A stream error is only reported: playback still counts as running until stop is called.
  p.host->stream->fail("device unplugged");
  EXPECT_EQ(p.state.status().reason, "Native output stream error: device unplugged");
  EXPECT_TRUE(p.state.status().running);

  p.state.stop();
  EXPECT_EQ(p.host->stream, nullptr) << "the stream is released";
  // A default status is the idle one, so stopping must also forget the counters, the device and
  // the error.
  PlaybackStatus idle;
  idle.backend = "sim";
  EXPECT_EQ(to_json(p.state.status()), to_json(idle));
  EXPECT_EQ(p.state.push(std::vector<float>{1, 2}).error(), "Native output playback is not running.");
  // Stopping twice must be harmless, as there is no stream left to release.
  p.state.stop();
}

TEST(OutputPlayback, ChannelLayoutsAndStoppedSilence) {
  {
    // Mono takes the mean of left and right: (0.2 + 0.6) / 2 = 0.4 and (-1 + 0) / 2 = -0.5. The
    // third sample finds the ring empty.
    Playback mono({44100, 1, SampleFormat::F32});
    ASSERT_TRUE(mono.state.start(std::nullopt));
    EXPECT_TRUE(mono.state.push(std::vector<float>{0.2f, 0.6f, -1.0f, 0.0f}));
    EXPECT_EQ(mono.render_f32(3), (std::vector<float>{0.4f, -0.5f, 0.0f}));
  }
  {
    // Stereo goes to the first two channels and the other four are silent. Eight samples hold one
    // frame of six and two left over.
    Playback six({48000, 6, SampleFormat::F32});
    ASSERT_TRUE(six.state.start(std::nullopt));
    EXPECT_TRUE(six.state.push(std::vector<float>{0.25f, -0.25f}));
    EXPECT_EQ(six.render_f32(8), (std::vector<float>{0.25f, -0.25f, 0, 0, 0, 0, 0, 0}))
        << "a partial trailing frame is silent, not left unwritten";
  }
  {
    Playback u8({8000, 2, SampleFormat::U8});
    ASSERT_TRUE(u8.state.start(std::nullopt));
    EXPECT_TRUE(u8.state.push(std::vector<float>{1.0f, -1.0f}));
    // Rendering returns raw bytes. The one frame becomes 255 and 0, and the missing one is filled
    // with 128, the silence of U8.
    EXPECT_EQ(u8.host->stream->render(4), (std::vector<unsigned char>{255, 0, 128, 128}));
    auto* stream = u8.host->stream;
    // Stop clears the running flag before the stream goes: a callback in between plays silence.
    hushwave::output::PlaybackFeeder feeder{std::make_shared<std::atomic<bool>>(false), nullptr, stream->config};
    // Zero is not silence in U8, so bytes left unwritten would show. The feeder has no ring here
    // and must check the flag before it reaches for one.
    std::vector<unsigned char> out(4, 0);
    feeder(out.data(), out.size());
    EXPECT_EQ(out, (std::vector<unsigned char>(4, 128)));
  }
}

// The device pulls on its own thread while blocks are pushed and the status is read, as in use:
// every frame the device asked for was either played or counted as an underrun, and every frame
// pushed was played, dropped or is still buffered.
TEST(OutputPlayback, TheDeviceThreadPullsWhileBlocksArePushed) {
  Playback p;
  ASSERT_TRUE(p.state.start(std::nullopt));
  std::atomic<bool> pulling{true};
  // Plain counters, written by the device thread alone and read here only after the join.
  std::size_t asked = 0, played = 0;
  std::thread device([&] {
    while (pulling.load()) {
      // The blocks hold 0.5 throughout and silence is 0, so a sample other than zero was played.
      // This counts samples, 512 for each 256 frames asked, hence the halving below.
      for (float sample : p.render_f32(512)) played += sample != 0.0f;
      asked += 256;
    }
  });
  const std::vector<float> block(2 * 2048, 0.5f);
  constexpr std::size_t kBlocks = 200;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    ASSERT_TRUE(p.state.push(block));
    (void)p.state.status();
  }
  // The device thread must be finished before the counters are compared and before stop releases
  // the stream it renders from.
  pulling = false;
  device.join();
  played /= 2;
  auto status = p.state.status();
  EXPECT_EQ(played + status.underruns, asked);
  EXPECT_EQ(played + status.dropped_frames + status.buffered_frames, kBlocks * 2048);
  p.state.stop();
}

// The rows fail one stage later each time: finding the device, loading its config, checking the
// format, opening the stream and starting it. In the last one a stream already exists and has to
// be released again.
TEST(OutputPlayback, FailedStartsStoreNothing) {
  struct Case {
    const char* label;
    std::function<void(Playback&)> arrange;
    std::optional<std::string> id;
    std::string error;
  } cases[] = {
      {"unknown uid", {}, "pulse:nope", "The native output device 'pulse:nope' is no longer available."},
      {"config", [](Playback& p) { p.host->devices_list[0].config = Failure{"busy"}; }, std::nullopt,
       "Failed to load the default native output config: busy"},
      {"dsd",
       [](Playback& p) {
         p.host->devices_list[0].config = StreamConfig{48000, 2, SampleFormat::DsdU16};
       },
       std::nullopt, "Native output playback does not support the sample format 'dsdu16'."},
      {"build", [](Playback& p) { p.host->build_error = "no memory"; }, std::nullopt,
       "Failed to open a native output stream: no memory"},
      {"play", [](Playback& p) { p.host->play_error = "corked"; }, std::nullopt,
       "Failed to start native output playback: corked"},
  };
  for (const auto& c : cases) {
    Playback p;
    // The first row has an empty function, which would throw if it were called.
    if (c.arrange) c.arrange(p);
    EXPECT_EQ(p.state.start(c.id).error(), c.error) << c.label;
    EXPECT_FALSE(p.state.status().running) << c.label;
    EXPECT_EQ(p.host->stream, nullptr) << c.label;
    EXPECT_EQ(p.state.push(std::vector<float>{0, 0}).error(), "Native output playback is not running.") << c.label;
  }
}

TEST(OutputPlayback, ProbeReportsTheDefaultConfigAndFailuresAsReasons) {
  Playback p({44100, 2, SampleFormat::I16});
  auto probe = to_json(p.state.probe(std::nullopt));
  EXPECT_EQ(probe, (Json{{"deviceId", "pulse:speakers"},
                         {"name", "Speakers"},
                         {"sampleRate", 44100},
                         {"channels", 2},
                         {"sampleFormat", "i16"},
                         {"ready", true},
                         {"reason", nullptr}}));
  // A probe really opens and starts a stream, which is why play_error can fail it, but must not
  // keep it.
  EXPECT_EQ(p.host->stream, nullptr) << "released at once";
  p.host->play_error = "suspended";
  auto failed = p.state.probe("pulse:speakers");
  // The config was read before the stream failed, so the rate is still reported. The text differs
  // from that of start: it names the device and speaks of opening even when starting failed.
  EXPECT_FALSE(failed.ready);
  EXPECT_EQ(failed.reason, "Failed to open a native output stream on Speakers: suspended");
  EXPECT_EQ(failed.sample_rate, 44100);
  EXPECT_EQ(p.state.probe("x:y").reason, "Invalid native output device id 'x:y': the audio host 'x' is not available");
}

TEST(OutputCommands, PushDecodesNumbersAndRefusesOtherValues) {
  hushwave::testing::TestHost host;
  EXPECT_EQ(host.call("push_native_output_samples", {{"samples", {0.1, 0.2}}}).error,
            "Native output playback is not running.");
  EXPECT_FALSE(host.call("push_native_output_samples", {{"samples", {0.1, "x"}}}).ok);
  auto started = host.call("start_native_output_playback");
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_EQ(started.value["deviceName"], "Sim Speakers");
  // Three samples make one whole frame; the odd one is ignored, so the status below shows 1
  // buffered frame.
  EXPECT_TRUE(host.call("push_native_output_samples", {{"samples", {0.1, 0.2, 0.3}}}).ok);
  EXPECT_EQ(host.call("get_native_output_playback_status").value["bufferedFrames"], 1);
  EXPECT_EQ(host.call("list_native_output_devices").value,
            Json::parse(R"([{"id":"pulse:sim_speakers","name":"Sim Speakers","isDefault":true}])"));
  EXPECT_TRUE(host.call("stop_native_output_playback").ok);
}

}  // namespace
