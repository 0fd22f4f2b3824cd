#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/autostart.h"

namespace hushwave::platform::linux_glib {

struct AutostartEntry {
  std::string name;     // Name=
  std::string comment;  // Comment=
  std::string icon;     // Icon=
  std::filesystem::path executable;
};

// The XDG autostart entry `<config_dir>/autostart/hushwave.desktop`: enable writes it (whole, by a
// rename), disable removes it, is_enabled reads it; an entry with Hidden=true counts as disabled.
std::unique_ptr<Autostart> make_xdg_autostart(std::filesystem::path config_dir, AutostartEntry entry);

// The Exec= value that runs `executable` with no arguments, quoted and escaped as a desktop entry
// requires; an error for a path no desktop entry can hold.
Result<std::string> desktop_exec_value(const std::string& executable);

}  // namespace hushwave::platform::linux_glib
