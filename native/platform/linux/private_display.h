#pragma once

#include <memory>

#include "base/result.h"

namespace hushwave::platform::linux_host {

// A virtual X display (Xvfb) of this process alone, for work that needs a web view but runs
// without a graphical session. DISPLAY points at it while it lives.
class PrivateDisplay {
 public:
  virtual ~PrivateDisplay() = default;
};

// Fails with a text when Xvfb is missing or does not start.
Result<std::unique_ptr<PrivateDisplay>> start_private_display();

}  // namespace hushwave::platform::linux_host
