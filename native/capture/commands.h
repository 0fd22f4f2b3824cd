#pragma once

#include "bridge/dispatcher.h"
#include "capture/engine.h"

namespace hushwave::capture {

// start_capture, stop_capture, get_capture_status, list_capture_targets.
void register_capture_commands(bridge::Dispatcher& dispatcher, CaptureState& state);

}  // namespace hushwave::capture
