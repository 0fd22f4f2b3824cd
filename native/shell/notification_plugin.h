#pragma once

#include <string>

#include "bridge/dispatcher.h"
#include "platform/notifications.h"

namespace hushwave::shell {

// plugin:notification: `notify` {options: {title, body}} shows a system notification under
// `app_name`; `is_permission_granted` and `request_permission` grant exactly when the desktop
// has a notification service. The plug-in's other commands answer that they are not supported.
// `notifications` is null where the build has no backend (every command then says so).
void register_notification_plugin(bridge::Dispatcher& dispatcher, platform::Notifications* notifications,
                                  std::string app_name);

}  // namespace hushwave::shell
