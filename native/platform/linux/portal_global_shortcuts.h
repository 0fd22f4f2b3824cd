#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/global_shortcuts.h"

namespace hushwave::platform::linux_gio {

struct PortalTimeouts {
  // Each D-Bus method call.
  std::chrono::milliseconds call{5'000};
  // The portal's answer to a request; binding may wait on the user's confirmation.
  std::chrono::milliseconds response{25'000};
};

// Key combinations through the desktop portal's GlobalShortcuts interface on the session bus
// (Wayland desktops), one portal session per combination. When the session has no portal with
// that interface, every grab is refused with the reason. A grab waits for the portal's answer.
std::shared_ptr<GlobalShortcuts> make_portal_global_shortcuts(PortalTimeouts timeouts = {});

// The trigger text of the XDG shortcuts syntax for a combination: "CTRL+SHIFT+l".
std::string portal_trigger(const KeyCombo& combo);

}  // namespace hushwave::platform::linux_gio
