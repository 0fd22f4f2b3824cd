#pragma once

#include <memory>

#include "platform/media_session.h"

namespace hushwave::platform::linux_x11 {

// The window manager's client list on the X display of $DISPLAY (under Wayland, XWayland's
// windows only), read over XCB with a connection of its own per call.
std::unique_ptr<DesktopWindows> make_x11_desktop_windows();

}  // namespace hushwave::platform::linux_x11
