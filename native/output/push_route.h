#pragma once

#include <cstddef>
#include <vector>

#include "base/result.h"
#include "bridge/binary_routes.h"
#include "output/playback.h"
#include "output/ring_buffer.h"

namespace hushwave::output {

// `push_native_output_samples` without JSON: POST hushwave://app/_host/push_native_output_samples
// with the block's interleaved 32-bit floats, little-endian, as the body. Same state, same texts.
inline constexpr const char* kPushRoute = "push_native_output_samples";
// Four blocks: room for a page that sends a backlog at once.
inline constexpr std::size_t kPushRouteMaxBytes = 4 * kPushBlockFrames * 2 * sizeof(float);

void register_output_routes(bridge::BinaryRoutes& routes, OutputPlaybackState& state);

// The body's samples. A non-finite sample plays as silence or full scale rather than stopping
// the playback: the JSON command could never receive one.
Result<std::vector<float>> samples_from_bytes(const bridge::Bytes& body);

}  // namespace hushwave::output
