#pragma once

#include <vector>

#include "base/result.h"
#include "bridge/json.h"
#include "platform/tray.h"

namespace hushwave::shell {

// The host's own menu until the page installs a richer one: "Show Hushwave", "Quit Hushwave".
std::vector<platform::MenuItem> minimal_tray_menu();

// A menu from the page: an array of entries {kind: "item"|"check"|"separator"|"submenu", id, text,
// enabled, checked, items}. Bounded in size and depth; anything else is refused with the reason.
Result<std::vector<platform::MenuItem>> parse_tray_menu(const Json& items);

}  // namespace hushwave::shell
