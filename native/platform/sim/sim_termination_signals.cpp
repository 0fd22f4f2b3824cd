/*
 * Holds one handler and posts it to the loop when a signal is delivered.
 */
#include "platform/sim/sim_termination_signals.h"

#include <utility>

namespace hushwave::platform::sim {

void SimTerminationSignals::catch_once(std::function<void(int signal_number)> on_signal) {
  on_signal_ = std::move(on_signal);
}

bool SimTerminationSignals::deliver(int signal_number) {
  // Emptied before posting, so a second delivery returns false unless `catch_once` was called
  // again.
  auto handler = std::exchange(on_signal_, nullptr);
  if (!handler) return false;
  loop_.post([live = std::weak_ptr<bool>(live_), handler = std::move(handler), signal_number] {
    if (live.lock()) handler(signal_number);
  });
  return true;
}

}  // namespace hushwave::platform::sim
