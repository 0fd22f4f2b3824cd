#pragma once

// The private PulseAudio daemon of scripts/test-env as the integration tests see it: its sinks
// "fake_speakers" (48 kHz, the default), "fake_headphones" (44.1 kHz) and "fake_native_out"
// (48 kHz), its streams and taps, and tone players. Compiled into each test executable, which
// defines HUSHWAVE_EXE.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdlib>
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

nlohmann::json pactl(const std::string& what);
std::string default_sink();
std::string sink_name(int index);
std::vector<std::string> tap_sinks();
// The stream of a process: its sink-input index and its sink's name; index -1 when it has none.
std::pair<int, std::string> stream_of(pid_t pid);
// The sink a process plays to, "" when it has no stream.
std::string sink_of(pid_t pid);
// Polls until the process plays somewhere; "" when it never does.
std::string wait_for_stream(pid_t pid);

// A 60 s stereo sine at 48 kHz, made once per frequency.
std::string tone_file(double frequency);
// A tone player on a sink, with a small buffer so moves take effect at once.
std::unique_ptr<Child> play_tone(const std::string& sink, double frequency);
// A tone player that keeps about 2 s buffered in the server, as most players do.
std::unique_ptr<Child> play_buffered_tone(const std::string& sink, double frequency);

}  // namespace hushwave::testing

// Skipped with a reason in an ad-hoc run; a hard failure in CI.
#define REQUIRE_SOUND_SERVER()                                                                     \
  do {                                                                                             \
    if (auto missing = ::hushwave::testing::missing_sound_server()) {                              \
      if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << *missing; \
      GTEST_SKIP() << *missing;                                                                    \
    }                                                                                              \
  } while (0)
