#pragma once

#include <memory>

#include "platform/notifications.h"

namespace hushwave::platform::linux_glib {

// org.freedesktop.Notifications on the session bus, over GDBus. The bus is looked up on each call,
// so a service that starts or stops later is seen.
std::unique_ptr<Notifications> make_dbus_notifications();

}  // namespace hushwave::platform::linux_glib
