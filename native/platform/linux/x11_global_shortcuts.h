#pragma once

#include <memory>

#include "platform/global_shortcuts.h"

namespace hushwave::platform::linux_gtk {

// Key grabs on the X11 root window, in every NumLock and CapsLock state. On another display
// (Wayland) every grab is refused with the reason.
std::shared_ptr<GlobalShortcuts> make_x11_global_shortcuts();

}  // namespace hushwave::platform::linux_gtk
