#pragma once

#include "app/host_state.h"
#include "platform/event_loop.h"
#include "platform/termination_signals.h"

namespace hushwave::app {

// The first interrupt, terminate or hang-up stops capture and native output, which gives other
// programs' streams and the default device back, then ends the loop with the conventional
// status, 128 + the signal's number. `state` and `loop` must outlive `signals`.
void restore_on_termination(platform::TerminationSignals& signals, HostState& state, platform::EventLoop& loop);

}  // namespace hushwave::app
