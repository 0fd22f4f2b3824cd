#pragma once

#include "base/result.h"

namespace hushwave::platform {

// Launch at login: the desktop starts this program, without extra arguments, when the user logs in.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

}  // namespace hushwave::platform
