#pragma once

#include <optional>
#include <string>
#include <vector>

// Desktop applications behind a process: desktop-entry ids and icons (GIO, GTK icon theme).
namespace hushwave::platform::linux_pulse {

// The first candidate that names a desktop entry, else the entry whose executable or
// StartupWMClass is `binary`. The id is returned without ".desktop".
std::optional<std::string> desktop_entry_id(const std::vector<std::string>& candidates, const std::string& binary);

// A 64 × 64 PNG of the desktop entry's icon, else of the named theme icon.
std::optional<std::string> icon_png(const std::optional<std::string>& desktop_id,
                                    const std::optional<std::string>& icon_name);

}  // namespace hushwave::platform::linux_pulse
