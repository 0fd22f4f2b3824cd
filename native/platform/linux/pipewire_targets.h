#pragma once

#include <cstdint>

// Where a stream should play is kept, on PipeWire, as a target in its "default" metadata: a move
// through the pulse server sets one, and WirePlumber remembers it for every later stream of that
// program. Removed with PipeWire's own tool, pw-metadata.
namespace hushwave::platform::linux_pulse {

// Removes a node's target: it plays where its program asked, or follows the default. False when
// the tool could not run (no PipeWire, or no pw-metadata).
bool clear_target(std::uint32_t node);

}  // namespace hushwave::platform::linux_pulse
