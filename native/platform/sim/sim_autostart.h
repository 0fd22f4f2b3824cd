#pragma once

#include <optional>
#include <string>

#include "platform/autostart.h"

namespace hushwave::platform::sim {

// Launch at login as one flag; `failure` makes every call fail with that text.
class SimAutostart final : public Autostart {
 public:
  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;

  bool enabled = false;
  std::optional<std::string> failure;
};

}  // namespace hushwave::platform::sim
