#pragma once

#include <memory>

#include "platform/event_loop.h"
#include "platform/termination_signals.h"

namespace hushwave::platform::sim {

// Signals a test sends by hand.
class SimTerminationSignals final : public TerminationSignals {
 public:
  explicit SimTerminationSignals(EventLoop& loop) : loop_(loop) {}

  void catch_once(std::function<void(int signal_number)> on_signal) override;
  // As if the process received `signal_number`: true when it was caught (the handler then runs on
  // the loop), false when it would have ended the process.
  bool deliver(int signal_number);

 private:
  EventLoop& loop_;
  std::function<void(int)> on_signal_;
  // Shared with a posted handler; gone with this object, so none runs after it.
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

}  // namespace hushwave::platform::sim
