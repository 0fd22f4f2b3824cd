#pragma once

#include <memory>

#include "platform/tray.h"

namespace hushwave::platform::linux_gio {

// The tray icon as a StatusNotifierItem on the session bus, with its menu as dbusmenu, registered
// with the desktop's StatusNotifierWatcher whenever one is there. Null without a session bus.
std::shared_ptr<Tray> make_status_notifier_tray(RgbaImage initial_icon);

}  // namespace hushwave::platform::linux_gio
