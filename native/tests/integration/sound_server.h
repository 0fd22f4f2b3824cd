#pragma once

// The private sound server of scripts/test-env (PulseAudio, or PipeWire with pipewire-pulse) as
// the integration tests see it: its sinks "fake_speakers" (48 kHz, the default), "fake_headphones"
// (44.1 kHz) and "fake_native_out" (48 kHz), its streams and taps, tone players and recorders.
// Compiled into each test executable, which defines HUSHWAVE_EXE.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/subprocess.h"

namespace hushwave::testing {

// What keeps the tests from running here, if anything.
std::optional<std::string> missing_sound_server();

// "pulseaudio" or "pipewire", as scripts/test-env says.
std::string sound_server();

nlohmann::json pactl(const std::string& what);
std::string default_sink();
void set_default_sink(const std::string& sink);
std::string sink_name(int index);
// A sink's sample format as the server names it: "s16le", "float32le", …
std::string sink_format(const std::string& sink);
std::vector<std::string> tap_sinks();
// The stream of a process: its sink-input index and its sink's name; index -1 when it has none.
std::pair<int, std::string> stream_of(pid_t pid);
// The sink a process plays to, "" when it has no stream.
std::string sink_of(pid_t pid);
// Polls until the process plays somewhere; "" when it never does.
std::string wait_for_stream(pid_t pid);
// Polls until the process plays on a sink that `wanted` accepts; the last sink seen.
std::string wait_for_sink(pid_t pid, const std::function<bool(const std::string&)>& wanted);
// Polls until nothing plays on `sink`, as a player ended by an earlier test may linger a moment
// on PipeWire; whether that came to pass.
bool wait_until_silent_sink(const std::string& sink);
// The source a process records from, "" when it has no recording stream.
std::string source_of(pid_t pid);

// A 60 s stereo sine at 48 kHz, made once per frequency.
std::string tone_file(double frequency);
// A tone player on a sink, with a small buffer so moves take effect at once; on "" it plays on
// the default sink and follows it.
std::unique_ptr<Child> play_tone(const std::string& sink, double frequency);
// A tone player that keeps about 2 s buffered in the server, as most players do.
std::unique_ptr<Child> play_buffered_tone(const std::string& sink, double frequency);
// Interleaved stereo float samples that reach `sink`'s monitor during `seconds`, at `rate`.
std::vector<float> record_monitor(const std::string& sink, int rate, double seconds);
// A recorder of a source, as a screen or call recorder runs; on "" it records the default source.
std::unique_ptr<Child> record(const std::string& source);

// Root mean square of `count` samples.
double rms(const float* samples, std::size_t count);
inline double rms(const std::vector<float>& samples, std::size_t skip = 0) {
  return skip < samples.size() ? rms(samples.data() + skip, samples.size() - skip) : 0.0;
}
// The left channel's frequency in interleaved stereo, by upward zero crossings.
double frequency(const float* stereo, std::size_t frames, int rate);
// The same as the median over windows of 0.1 s, so that one dropout under load spoils only its
// own window, not the figure.
double steady_frequency(const std::vector<float>& stereo, int rate);

}  // namespace hushwave::testing

// Skipped with a reason in an ad-hoc run; a hard failure in CI.
#define REQUIRE_SOUND_SERVER()                                                                     \
  do {                                                                                             \
    if (auto missing = ::hushwave::testing::missing_sound_server()) {                              \
      if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << *missing; \
      GTEST_SKIP() << *missing;                                                                    \
    }                                                                                              \
  } while (0)
