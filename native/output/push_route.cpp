/*
 * Accepts blocks of raw sample bytes on a binary route, decodes them into floats and pushes them
 * into the playback state. A bad length or a stopped playback comes back as a failure; success
 * answers with an empty body.
 */
#include "output/push_route.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "bridge/float32_le.h"

namespace hushwave::output {

Result<std::vector<float>> samples_from_bytes(const bridge::Bytes& body) {
  // Checks whole floats, not whole frames: 10 bytes are refused, while 12 give three samples, of
  // which the ring buffer takes one frame.
  if (body.size() % sizeof(float) != 0) {
    return Failure{"A body of " + std::to_string(body.size()) + " bytes is not a whole number of 32-bit samples."};
  }
  constexpr float kMax = std::numeric_limits<float>::max();
  std::vector<float> samples(body.size() / sizeof(float));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = bridge::float32_le(&body[i * sizeof(float)]);
    // NaN is tested first because clamp would let it through.
    samples[i] = std::isnan(x) ? 0.0f : std::clamp(x, -kMax, kMax);
  }
  return samples;
}

void register_output_routes(bridge::BinaryRoutes& routes, OutputPlaybackState& state) {
  // The handler keeps a reference, so `state` must outlive the route.
  routes.add_route(kPushRoute, {kPushRouteMaxBytes},
                   [&state](const bridge::Bytes& body, const bridge::Progress&) -> Result<bridge::Bytes> {
                     auto samples = samples_from_bytes(body);
                     if (!samples) return Failure{samples.error()};
                     if (auto pushed = state.push(*samples); !pushed) return Failure{pushed.error()};
                     return bridge::Bytes{};
                   });
}

}  // namespace hushwave::output
