/*
 * Ties termination signals to a shutdown that stops audio before the loop quits; SIGTERM, 15,
 * gives status 143.
 */
#include "app/restore_on_termination.h"

namespace hushwave::app {

void restore_on_termination(platform::TerminationSignals& signals, HostState& state, platform::EventLoop& loop) {
  signals.catch_once([&state, &loop](int signal_number) {
    state.capture.stop();
    state.output.stop();
    loop.quit(128 + signal_number);
  });
}

}  // namespace hushwave::app
