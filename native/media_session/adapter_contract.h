#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media_session/now_playing.h"

namespace hushwave::media_session {

// The outside media adapter's contract: a program that prints the session for "get" "--now" and
// takes "send" with a command number or "seek" with whole microseconds.

// The record an adapter's "get" output stands for; nullopt when it is not usable (not UTF-8,
// empty, "null", not JSON, not an object) and the next source must answer instead.
std::optional<NowPlaying> parse_adapter_output(std::string_view output);

// seconds × 1,000,000, rounded half away from zero, saturated to 64 bits; NaN gives 0.
std::int64_t seek_microseconds(double seconds);

// The arguments after the adapter program for `action`; nullopt when the adapter has nothing to
// run for it (an unknown action, or "seek" without a time).
std::optional<std::vector<std::string>> adapter_arguments(std::string_view action, std::optional<double> seek_time);

bool valid_utf8(std::string_view text);

}  // namespace hushwave::media_session
