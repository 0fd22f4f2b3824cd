#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/notifications.h"

namespace hushwave::platform::sim {

// A notification service that records what it shows. `exists` false is a desktop without one;
// `failure` makes showing fail with that text.
class SimNotifications final : public Notifications {
 public:
  bool service_exists() override;
  Result<std::uint32_t> show(const Notification& notification) override;

  bool exists = true;
  std::optional<std::string> failure;
  std::vector<Notification> shown;
};

}  // namespace hushwave::platform::sim
