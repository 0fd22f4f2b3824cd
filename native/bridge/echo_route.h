#pragma once

#include "bridge/binary_routes.h"

namespace hushwave::bridge {

// "_host/echo": answers the body reversed, reporting progress as it goes. Registered only for
// automated runs, to prove the route path end to end.
inline constexpr std::size_t kEchoRouteMaxBytes = 64 * 1024;
void register_echo_route(BinaryRoutes& routes);

}  // namespace hushwave::bridge
