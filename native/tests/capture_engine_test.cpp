/*
 * Drives the audio capture engine against a simulated sound system and checks what reaches the
 * page. CaptureState starts a session by making a tap, an aggregate device and an IO procedure in
 * that order, and stopping releases them in reverse. The sim backend logs these calls, can be told
 * to fail at a chosen step, and plays a device cycle on demand. Each cycle hands its buffers to
 * the IO procedure, which writes stereo floats to the channel's byte stream, where ReadChannel
 * picks them up. Sample encoding as text and the bridge commands are checked at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <latch>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "capture/engine.h"
#include "capture/sample_block.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_byte_streams.h"
#include "platform/sim/sim_event_loop.h"
#include "test_host.h"

namespace {

using hushwave::Json;
using hushwave::bridge::Channel;
using hushwave::capture::CaptureState;
using hushwave::capture::CaptureStatus;
using hushwave::platform::audio::IoBuffer;
using hushwave::platform::audio::IoBufferList;
using hushwave::platform::sim::SimByteStreams;
using hushwave::platform::sim::SimProcessTapBackend;

// A channel whose byte stream the test reads.
struct ReadChannel {
  // The two ends of one pipe: the channel owns the writer, so the reader sees the end of the
  // stream once the last reference to the channel is gone.
  std::unique_ptr<hushwave::platform::ByteStreamReader> reader;
  hushwave::bridge::ChannelPtr channel;

  explicit ReadChannel(hushwave::platform::EventLoop& loop) {
    // The pipe holds 1 MiB, room for everything a test sends between two reads, since nothing
    // drains it meanwhile.
    auto pipe = SimByteStreams(1 << 20).open(Channel::kMaxBytesPerSend).value();
    reader = std::move(pipe.reader);
    channel = std::make_shared<Channel>(
        1, loop, [](std::uint64_t, const std::string&) {}, std::move(pipe.writer));
  }

  // The samples sent so far, and whether the stream has ended.
  std::pair<std::vector<float>, bool> read() {
    std::vector<unsigned char> bytes;
    unsigned char piece[4096];
    hushwave::platform::ByteStreamReader::Read got;
    // Reads until a call brings nothing or the stream has ended. Zero bytes alone just means that
    // nothing is waiting now, so the two conditions are kept apart.
    do {
      got = reader->read_some(piece, sizeof piece);
      bytes.insert(bytes.end(), piece, piece + got.bytes);
    } while (got.bytes > 0 && !got.ended);
    // Division drops a trailing partial float, so the check that follows compares sizes to catch a
    // send that split a sample.
    std::vector<float> samples(bytes.size() / sizeof(float));
    EXPECT_EQ(samples.size() * sizeof(float), bytes.size()) << "whole samples only";
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return {samples, got.ended};
  }
};

struct Fixture {
  hushwave::platform::sim::SimEventLoop loop;
  ReadChannel sent{loop};
  // A second reference to the channel in sent. Between them they keep the stream open after a
  // stop, so tests can go on reading from it.
  hushwave::bridge::ChannelPtr channel = sent.channel;
  std::shared_ptr<SimProcessTapBackend> backend = std::make_shared<SimProcessTapBackend>();
  // Declared after the backend because it is built from it, and constructing it already calls into
  // the backend.
  CaptureState state{backend, backend->own_pid};

  // One running process: audio object 77, pid 4242. It is a helper, and the engine is expected to
  // report it under its parent app's name and bundle id.
  Fixture() { backend->processes.push_back({77, 4242, true, "org.example.Player.helper", {}, "Player Helper", {}}); }

  std::vector<float> delivered() { return sent.read().first; }
};

TEST(CaptureEngine, StartupRecoversAbandonedTaps) {
  Fixture f;
  // Nothing has been started yet, so the single recovery comes from constructing the state.
  EXPECT_EQ(f.backend->recoveries, 1);
}

TEST(CaptureEngine, TargetFormsAndTheStatusTheyReport) {
  // Pairs each way of writing a target with the status it must lead to. A missing target is
  // reported as "system", while unknown text is echoed as its id and still captures everything. A
  // pid is normalised, so "pid:+4242" comes back as "pid:4242", but "process:+77" is returned as
  // written.
  struct Case {
    std::optional<std::string> target;
    Json status_target_id;
    const char* name;
    Json bundle;
    bool per_process;
  } cases[] = {
      {std::nullopt, "system", "Entire System", nullptr, false},
      {"system", "system", "Entire System", nullptr, false},
      {"", "", "Entire System", nullptr, false},
      {"anything", "anything", "Entire System", nullptr, false},
      {"pid:4242", "pid:4242", "Player", "org.example.Player", true},
      {"pid:+4242", "pid:4242", "Player", "org.example.Player", true},
      {"process:+77", "process:+77", "Player", "org.example.Player", true},
  };
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.state.start(f.channel, c.target)) << c.status_target_id;
    auto status = to_json(f.state.status());
    EXPECT_EQ(status, (Json{{"running", true},
                            {"backend", "sim-process-tap"},
                            {"sampleRate", 48000},
                            {"channels", 2},
                            {"targetId", c.status_target_id},
                            {"target", c.name},
                            {"targetBundleId", c.bundle}}));
    ASSERT_TRUE(f.backend->last_tap);
    EXPECT_EQ(f.backend->last_tap->per_process, c.per_process);
    EXPECT_EQ(f.backend->last_tap->mute_behavior, 1);
    EXPECT_EQ(f.backend->last_tap->name, "Hushwave System Tap");
    // Both "pid:" and "process:" forms must arrive at the same audio object: pid 4242 is
    // translated to 77, while the other form names 77 itself.
    if (c.per_process) {
      EXPECT_EQ(f.backend->last_tap->processes, std::vector<std::uint32_t>{77});
    }
  }
}

TEST(CaptureEngine, ProcessWithoutANameIsReportedByPid) {
  Fixture f;
  // With neither a name nor a bundle id to show, the text is made from the pid, 5151, and not from
  // the object id 88 that the target names.
  f.backend->processes.push_back({88, 5151, true, {}, {}, {}, {}});
  ASSERT_TRUE(f.state.start(f.channel, "process:88"));
  EXPECT_EQ(f.state.status().target, "Process 5151");
  EXPECT_EQ(f.state.status().target_bundle_id, std::nullopt);
}

// Each failing step: its text, what was released (in reverse order of creation), and an idle
// status with the active flag clear afterwards.
TEST(CaptureEngine, EveryFailingStepGivesItsTextAndReleasesWhatItMade) {
  struct Case {
    const char* label;
    // Negative numbers differ by form: "pid:-3" parses and fails later, at the lookup, while
    // "process:-4" is refused straight away as an invalid target.
    std::optional<std::string> target;
    // Sets up the backend so that one step fails; left empty where the target alone causes the
    // failure.
    std::function<void(SimProcessTapBackend&)> arrange;
    std::string error;
    // What the backend must have logged. The failing step itself leaves no entry, so an empty list
    // means that no tap was made and there was nothing to release.
    std::vector<std::string> calls;
  } cases[] = {
      {"bad pid", "pid:", {}, "Invalid pid target: pid:", {}},
      {"sign only", "pid:-", {}, "Invalid pid target: pid:-", {}},
      {"letters", "pid:12ab", {}, "Invalid pid target: pid:12ab", {}},
      {"negative pid parses",
       "pid:-3",
       {},
       "Process -3 has no active audio object — it may not be producing audio",
       {}},
      {"no audio object", "pid:999", {}, "Process 999 has no active audio object — it may not be producing audio", {}},
      {"translation fails",
       "pid:4242",
       [](auto& b) { b.translate_fails = true; },
       "Process 4242 has no active audio object — it may not be producing audio",
       {}},
      {"bad object", "process:", {}, "Invalid target: process:", {}},
      {"negative object", "process:-4", {}, "Invalid target: process:-4", {}},
      {"no tap api",
       std::nullopt,
       [](auto& b) { b.tap_api = false; },
       "CATapDescription class not found. Requires a running PulseAudio or PipeWire sound server.",
       {}},
      {"alloc", std::nullopt, [](auto& b) { b.allocate_ok = false; }, "Failed to alloc CATapDescription", {}},
      {"init per app",
       "process:77",
       [](auto& b) { b.init_ok = false; },
       "Failed to init CATapDescription for per-app capture",
       {}},
      {"init system",
       "system",
       [](auto& b) { b.init_ok = false; },
       "Failed to init CATapDescription for system capture",
       {}},
      {"uuid", std::nullopt, [](auto& b) { b.uuid.reset(); }, "Failed to create NSUUID for tap", {}},
      {"tap",
       std::nullopt,
       [](auto& b) { b.tap_status = -7; },
       "AudioHardwareCreateProcessTap failed: OSStatus -7. Requires a running PulseAudio or PipeWire sound server.",
       {}},
      {"refused before the tap",
       "system",
       [](auto& b) { b.refusal = "Another Hushwave is already capturing audio."; },
       "Another Hushwave is already capturing audio.",
       {}},
      {"refused as the tap is taken",
       std::nullopt,
       [](auto& b) {
         // The refusal shows up only after one check has passed, so tap creation is reached and
         // fails with -7. The refusal's text must then win over the OSStatus text, which would not
         // tell the user why.
         b.refusal = "Another Hushwave is already capturing audio.";
         b.ready_before_refusal = 1;
         b.tap_status = -7;
       },
       "Another Hushwave is already capturing audio.",
       {}},
      {"aggregate",
       std::nullopt,
       [](auto& b) { b.aggregate_status = 6; },
       "AudioHardwareCreateAggregateDevice failed: OSStatus 6",
       {"create_tap 100", "destroy_tap 100"}},
      {"io proc",
       std::nullopt,
       [](auto& b) { b.io_proc_status = 3; },
       "AudioDeviceCreateIOProcID failed: OSStatus 3",
       {"create_tap 100", "create_aggregate 101", "destroy_aggregate 101", "destroy_tap 100"}},
      {"start",
       std::nullopt,
       [](auto& b) { b.start_status = 9; },
       "AudioDeviceStart failed: OSStatus 9",
       {"create_tap 100", "create_aggregate 101", "create_io_proc 102", "destroy_io_proc 102", "destroy_aggregate 101",
        "destroy_tap 100"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Calling an empty std::function throws, so rows without a setup step are skipped here.
    if (c.arrange) c.arrange(*f.backend);
    EXPECT_EQ(f.state.start(f.channel, c.target).error(), c.error) << c.label;
    EXPECT_EQ(f.backend->calls, c.calls) << c.label;
    // Compares the whole status with a default one, so no target name, format or backend from the
    // failed attempt may linger.
    EXPECT_EQ(f.state.status(), CaptureStatus{}) << c.label;
    EXPECT_EQ(f.backend->live_taps(), 0) << c.label;
    EXPECT_EQ(f.backend->live_aggregates(), 0) << c.label;
    EXPECT_EQ(f.backend->live_io_procs(), 0) << c.label;
  }
}

TEST(CaptureEngine, UnreadableUuidTextFallsBackToThePidLayout) {
  Fixture f;
  // The outer optional is set and the inner one empty: the UUID object exists but its text cannot
  // be read. That differs from the "uuid" failure case, where the object itself is missing and the
  // start fails.
  f.backend->uuid = SimProcessTapBackend::Uuid{std::nullopt};
  ASSERT_TRUE(f.state.start(f.channel, std::nullopt));
  const auto& uuid = f.backend->last_tap->uuid;
  char expected[16];
  // The fallback opens with the pid as eight hex digits: pid 4242, for example, gives "00001092-".
  // The full text still has the 36 characters of a UUID, 32 digits and four dashes.
  std::snprintf(expected, sizeof expected, "%08X-", static_cast<unsigned>(getpid()));
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_TRUE(uuid.starts_with(expected)) << uuid;
}

TEST(CaptureEngine, RestartReplacesTheSessionAndStopTearsDownInOrder) {
  Fixture f;
  ASSERT_TRUE(f.state.start(f.channel, std::nullopt));
  // Starting while a session runs tears the old one down completely before the new tap is made, so
  // at no point do two taps exist. The object numbers show it: 100 to 102 are gone before 103
  // appears.
  ASSERT_TRUE(f.state.start(f.channel, "pid:4242"));
  EXPECT_EQ(f.backend->live_taps(), 1);
  f.state.stop();
  EXPECT_EQ(f.backend->calls,
            (std::vector<std::string>{"create_tap 100", "create_aggregate 101", "create_io_proc 102", "start 102",
                                      "stop 102", "destroy_io_proc 102", "destroy_aggregate 101", "destroy_tap 100",
                                      "create_tap 103", "create_aggregate 104", "create_io_proc 105", "start 105",
                                      "stop 105", "destroy_io_proc 105", "destroy_aggregate 104", "destroy_tap 103"}));
  EXPECT_EQ(f.state.status(), CaptureStatus{});
  f.state.stop();  // idle: nothing changes
  // Two sessions of eight calls each: three creations, a start, a stop and three releases.
  EXPECT_EQ(f.backend->calls.size(), 16u);
}

// Starts, stops and status reads from several threads at once, with the device's IO thread
// cycling meanwhile. Whenever the callers pause: a running status has exactly one session, whose
// IO procedure sends; an idle one has nothing left in the sound system. Never are two taps alive
// at once. Every failure is one of the texts a start can give for these targets.
TEST(CaptureEngine, RacingStartsAndStopsKeepStatusSessionAndIoProcedureInStep) {
  Fixture f;
  f.backend->start_status = 9;
  f.backend->refuse_every = 4;  // some starts fail late, after the tap, device and procedure exist
  // "system" and "pid:4242" are valid, so they can fail only at the device start; "pid:x" fails at
  // parsing. Any other text would mean that one call saw another's half-finished state.
  const std::set<std::string> known = {"Invalid pid target: pid:x", "AudioDeviceStart failed: OSStatus 9"};
  // Two stereo frames, which is why one cycle of a running capture delivers four floats below.
  float samples[4] = {0.5f, -0.5f, 0.25f, -0.25f};
  IoBuffer buffer{2, sizeof samples, samples};
  IoBufferList input{1, &buffer};

  // 40 rounds of 4 threads with 40 calls each make 6400 calls, with a consistency check after each
  // round.
  constexpr int kRounds = 40, kThreads = 4, kCallsEach = 40;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> racing{true};
    // Stands in for the device's own thread, so a teardown can meet an IO procedure that is in the
    // middle of a cycle.
    std::thread io([&] {
      while (racing.load()) {
        f.backend->cycle(&input);
        std::this_thread::yield();
      }
    });
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> callers;
    // Releases all callers together; otherwise the first could finish its calls before the last
    // thread exists.
    std::latch all_ready(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&, t] {
        all_ready.arrive_and_wait();
        for (int i = 0; i < kCallsEach; ++i) {
          hushwave::Status started;
          // Steps of 3 modulo 6 make each thread alternate between two cases within a round. In
          // round 0, thread 0 swaps between starting "system" and stopping, thread 1 between
          // starting "pid:4242" and stopping, and thread 2 between the bad target and a status
          // read. The round number shifts the pairing.
          switch ((round + t * 7 + i * 3) % 6) {
            case 0:
              started = f.state.start(f.channel, "system");
              break;
            case 1:
              started = f.state.start(f.channel, "pid:4242");
              break;
            case 2:
              started = f.state.start(f.channel, "pid:x");
              break;
            case 3:
            case 4:
              f.state.stop();
              break;
            default:
              (void)f.state.status();
          }
          // A default Status counts as success, so the stop and status branches add nothing here.
          if (!started) {
            std::lock_guard lock(failures_mutex);
            failures.push_back(started.error());
          }
        }
      });
    }
    // Callers finish first, with cycles still running against their last calls; only then is the
    // IO thread stopped. The checks below need both at rest, since a status read during a start
    // could not be matched against the live counts.
    for (auto& caller : callers) caller.join();
    racing = false;
    io.join();

    for (const auto& failure : failures) EXPECT_TRUE(known.count(failure)) << failure;
    const bool running = f.state.status().running;
    const int live = running ? 1 : 0;
    EXPECT_EQ(f.backend->live_taps(), live) << "round " << round;
    EXPECT_EQ(f.backend->live_aggregates(), live) << "round " << round;
    EXPECT_EQ(f.backend->live_io_procs(), live) << "round " << round;
    // Throws away what the racing cycles sent, so that the count after the next cycle belongs to
    // that cycle alone.
    f.delivered();
    // The return value tells whether a started IO procedure was there to run, which must agree
    // with the reported status.
    EXPECT_EQ(f.backend->cycle(&input), running) << "round " << round;
    EXPECT_EQ(f.delivered().size(), running ? 4u : 0u) << "round " << round << ": a running capture sends";
  }
  // The live counts are taken between rounds and would miss an overlap inside one; the peak covers
  // the whole run.
  EXPECT_EQ(f.backend->peak_taps(), 1) << "starts and stops ran one at a time";
  f.state.stop();
  EXPECT_EQ(f.backend->live_taps(), 0);
  EXPECT_EQ(f.backend->live_aggregates(), 0);
  EXPECT_EQ(f.backend->live_io_procs(), 0);
  EXPECT_FALSE(f.backend->cycle(&input));
}

// Every cycle's frames reach the channel's byte stream as interleaved stereo floats, as they
// came: a mono buffer doubled, planar ones interleaved, a NaN as it is (the page zeroes it).
TEST(CaptureEngine, IoProcedureSendsEachCyclesFramesAsStereoFloatsOnlyWhileActive) {
  Fixture f;
  ASSERT_TRUE(f.state.start(f.channel, std::nullopt));
  std::vector<float> expected;

  std::vector<float> stereo(1024);
  for (std::size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<float>(i) / 1024.0f;
  // A buffer is given as channel count, size in bytes and data. Here 4096 bytes are 1024 floats,
  // or 512 stereo frames.
  IoBuffer interleaved{2, 1024 * 4, stereo.data()};
  IoBufferList one{1, &interleaved};
  ASSERT_TRUE(f.backend->cycle(&one));
  expected.insert(expected.end(), stereo.begin(), stereo.end());

  std::vector<float> mono(512, 0.25f);
  // Placed in the mono buffer, so the NaN must come out twice, once for each side.
  mono[1] = std::numeric_limits<float>::quiet_NaN();
  IoBuffer mono_buffer{1, 512 * 4, mono.data()};
  IoBufferList mono_list{1, &mono_buffer};
  f.backend->cycle(&mono_list);
  for (float sample : mono) expected.insert(expected.end(), {sample, sample});

  float left[3] = {0.1f, 0.2f, 0.3f}, right[4] = {-1, -2, -3, -4};
  // Left has 12 bytes, three samples, and right 16 bytes, four samples. Three frames come out:
  // right's -4 has no partner and is dropped, and the third buffer is ignored because the output
  // is stereo.
  IoBuffer planar[3] = {{1, 12, left}, {1, 16, right}, {1, 12, left}};
  IoBufferList planar_list{3, planar};
  f.backend->cycle(&planar_list);
  expected.insert(expected.end(), {0.1f, -1, 0.2f, -2, 0.3f, -3});

  IoBuffer tiny{2, 3, stereo.data()};
  IoBufferList tiny_list{1, &tiny};
  f.backend->cycle(&tiny_list);  // under one sample: nothing
  // 12 bytes hold three floats, which is one stereo frame and a half.
  IoBuffer half_frame{2, 12, stereo.data()};
  IoBufferList half_list{1, &half_frame};
  f.backend->cycle(&half_list);  // one whole frame; the odd sample is left out
  expected.insert(expected.end(), {stereo[0], stereo[1]});
  // A cycle without input must be survived and send nothing.
  f.backend->cycle(nullptr);

  auto samples = f.delivered();
  ASSERT_EQ(samples.size(), expected.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A NaN is not equal even to itself, so it needs its own check.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(samples[i])) << i;
    } else {
      EXPECT_EQ(samples[i], expected[i]) << i;
    }
  }

  f.state.stop();
  // After the stop no procedure is left to run, so the cycle reports false and the stream stays
  // empty although the test still holds the channel.
  EXPECT_FALSE(f.backend->cycle(&one));
  EXPECT_TRUE(f.delivered().empty());
}

// A block larger than the channel takes at once goes in pieces of whole frames, in order.
TEST(CaptureEngine, LargeBlocksGoInWholeFramePieces) {
  Fixture f;
  ASSERT_TRUE(f.state.start(f.channel, std::nullopt));
  // Two full pieces and a remainder of 123 frames, so both the piece boundaries and a short last
  // piece are covered.
  const std::size_t frames = hushwave::capture::IoContext::kPieceFrames * 2 + 123;
  std::vector<float> mono(frames), stereo(frames * 2);
  // Rising values for the mono block and falling ones for the stereo block make a lost, repeated
  // or swapped piece visible.
  for (std::size_t i = 0; i < frames; ++i) mono[i] = static_cast<float>(i);
  for (std::size_t i = 0; i < stereo.size(); ++i) stereo[i] = -static_cast<float>(i);
  IoBuffer mono_buffer{1, static_cast<std::uint32_t>(frames * 4), mono.data()};
  IoBufferList mono_list{1, &mono_buffer};
  IoBuffer stereo_buffer{2, static_cast<std::uint32_t>(stereo.size() * 4), stereo.data()};
  IoBufferList stereo_list{1, &stereo_buffer};
  ASSERT_TRUE(f.backend->cycle(&mono_list));
  ASSERT_TRUE(f.backend->cycle(&stereo_list));

  auto samples = f.delivered();
  // Each block contributes two floats per frame, the mono one because its samples are doubled, so
  // together they make four times the frame count.
  ASSERT_EQ(samples.size(), frames * 4);
  for (std::size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(samples[2 * i], mono[i]) << i;
    ASSERT_EQ(samples[2 * i + 1], mono[i]) << i;
  }
  EXPECT_TRUE(std::equal(stereo.begin(), stereo.end(), samples.begin() + static_cast<std::ptrdiff_t>(frames * 2)));
  // Shows that each piece stayed within what the channel takes and none was discarded.
  EXPECT_EQ(f.channel->dropped_byte_sends(), 0u);
}

// The session holds the channel the page handed over, so the page's stream ends with a stop, and
// with a start that fails.
TEST(CaptureEngine, StopAndAFailedStartEndThePagesStream) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed start" : "stop");
    Fixture f;
    // A separate channel is needed here, because the fixture keeps references to its own and that
    // stream would stay open.
    ReadChannel page(f.loop);
    if (fail) f.backend->start_status = 9;
    // The exchange gives away the test's only reference. The engine then holds the last one, and
    // the stream ends as soon as it lets go, on a stop or when the start fails.
    EXPECT_EQ(f.state.start(std::exchange(page.channel, nullptr), "system").ok(), !fail);
    if (!fail) {
      EXPECT_FALSE(page.read().second) << "the stream runs while the capture does";
      f.state.stop();
    }
    EXPECT_TRUE(page.read().second);
  }
}

TEST(CaptureEngine, InactiveFlagSilencesACycleThatStillRuns) {
  Fixture f;
  ASSERT_TRUE(f.state.start(f.channel, std::nullopt));
  // A hand-made context passed straight to the IO procedure reproduces a cycle that is still under
  // way after the session was marked inactive.
  hushwave::capture::IoContext context{f.channel};
  context.active = false;
  // The output begins as nines so that the zeroing can be seen. It has to happen even when
  // inactive, or stale data could be played.
  float samples[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
  IoBuffer in{2, 16, samples}, output{2, 16, out};
  IoBufferList in_list{1, &in}, out_list{1, &output};
  hushwave::capture::capture_io_proc(&in_list, &out_list, &context);
  EXPECT_TRUE(f.delivered().empty());
  EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(4, 0.0f)) << "outputs are always zeroed";
}

TEST(SampleBlock, ShortestFloatFormReadsBackExactly) {
  // Edge values for printing: both zeros, a fraction without an exact binary form, the smallest
  // positive float and the lowest finite one. Infinity has no JSON form and is expected as null.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               0.1f,
                               1.0f / 3.0f,
                               1e-38f,
                               1.4e-45f,
                               -3.4028235e38f,
                               0.123456789f,
                               std::numeric_limits<float>::infinity()};
  std::string text;
  hushwave::capture::encode_interleaved(values.data(), values.size(), text);
  // The sign of the second zero is checked here in the text, because the number comparison below
  // treats 0 and -0 as equal.
  EXPECT_TRUE(text.starts_with("[0,-0,1,-1,0.1,0.33333334,")) << text;
  auto parsed = Json::parse(text);
  ASSERT_EQ(parsed.size(), values.size());
  // Stops one short of the end, since the last value is the infinity that is checked separately.
  for (std::size_t i = 0; i + 1 < values.size(); ++i) EXPECT_EQ(parsed[i].get<float>(), values[i]) << i;
  EXPECT_TRUE(parsed.back().is_null());
}

TEST(CaptureCommands, StartNeedsAChannelAndReportsThroughTheBridge) {
  hushwave::testing::TestHost host;
  // Leaves out the channel, which must be refused before any capture begins; the status read that
  // follows still shows no backend.
  auto refused = host.call("start_capture", {{"targetId", "system"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("channel"), std::string::npos) << refused.error;
  EXPECT_EQ(host.call("get_capture_status").value["backend"], "none");
  EXPECT_EQ(host.call("list_capture_targets").value.size(), 1u);
  // Here the resolver supplies a channel, so argument decoding succeeds and the error comes from
  // the engine, reaching the page unchanged.
  auto bad = host.call("start_capture", {{"channel", {{"$channel", 1}}}, {"targetId", "pid:x"}}, [&](std::uint64_t id) {
    return std::make_shared<hushwave::bridge::Channel>(id, host.loop, [](std::uint64_t, const std::string&) {});
  });
  EXPECT_EQ(bad.error, "Invalid pid target: pid:x");
  // Stopping with nothing running is not an error and answers null.
  EXPECT_TRUE(host.call("stop_capture").value.is_null());
}

}  // namespace
