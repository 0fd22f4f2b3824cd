#pragma once

#include <functional>

namespace hushwave::platform {

// The requests to end the process that a user or the system sends — interrupt (Ctrl-C),
// terminate (`kill`) and hang-up — caught so the host can put the sound back before it exits.
class TerminationSignals {
 public:
  // Stops catching: the signals end the process again, as they do by default.
  virtual ~TerminationSignals() = default;
  // From now on those signals no longer end the process (one it was started ignoring, as under
  // nohup, stays ignored). The first to arrive calls `on_signal` with its number on the loop's
  // thread; from then on they end the process again, so a second one still stops a host that
  // hangs. Call once, on the loop's thread.
  virtual void catch_once(std::function<void(int signal_number)> on_signal) = 0;
};

}  // namespace hushwave::platform
