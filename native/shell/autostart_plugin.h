#pragma once

#include "bridge/dispatcher.h"
#include "platform/autostart.h"

namespace hushwave::shell {

// plugin:autostart: `enable`, `disable` and `is_enabled` (a boolean) for launch at login.
// `autostart` is null where the build has none (the commands then say so).
void register_autostart_plugin(bridge::Dispatcher& dispatcher, platform::Autostart* autostart);

}  // namespace hushwave::shell
