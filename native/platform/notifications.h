#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace hushwave::platform {

struct Notification {
  std::string app_name;
  std::string title;
  std::string body;
};

// The desktop's notification service. Both calls block on the service, so callers keep them off
// the main loop.
class Notifications {
 public:
  virtual ~Notifications() = default;
  // Whether a notification service answers on this desktop (found, or started on demand).
  virtual bool service_exists() = 0;
  // The service's id for the shown notification.
  virtual Result<std::uint32_t> show(const Notification& notification) = 0;
};

}  // namespace hushwave::platform
