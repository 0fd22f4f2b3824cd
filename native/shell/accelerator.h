#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/global_shortcuts.h"

namespace hushwave::shell {

// Parses an accelerator text such as "CmdOrCtrl+Shift+L" or "CommandOrControl+Shift+]":
// modifiers (case-insensitive; Command and CmdOrCtrl are Ctrl here, Super and Meta the logo key),
// then exactly one key. The key names the physical key as typed without Shift.
Result<platform::KeyCombo> parse_accelerator(std::string_view text);

}  // namespace hushwave::shell
