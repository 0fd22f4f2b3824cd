/*
 * Registers a route that reverses a request body in four slices and reports the fraction done
 * after each.
 */
#include "bridge/echo_route.h"

#include <algorithm>

namespace hushwave::bridge {

void register_echo_route(BinaryRoutes& routes) {
  routes.add_route("echo", {kEchoRouteMaxBytes}, [](const Bytes& body, const Progress& progress) -> Result<Bytes> {
    constexpr std::size_t kSteps = 4;
    // Rounded up so four slices cover the body: 10 bytes give slices of 3, 3, 3 and 1. For a
    // 1-byte body the clamps below leave the later slices empty.
    const std::size_t piece = (body.size() + kSteps - 1) / kSteps;
    Bytes reversed(body.size());
    for (std::size_t step = 1; step <= kSteps; ++step) {
      const std::size_t from = std::min(body.size(), (step - 1) * piece);
      const std::size_t to = std::min(body.size(), step * piece);
      std::copy(body.rbegin() + static_cast<std::ptrdiff_t>(from), body.rbegin() + static_cast<std::ptrdiff_t>(to),
                reversed.begin() + static_cast<std::ptrdiff_t>(from));
      progress(static_cast<double>(step) / kSteps);
    }
    return reversed;
  });
}

}  // namespace hushwave::bridge
