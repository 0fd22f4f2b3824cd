#pragma once

#include <span>
#include <string_view>

namespace hushwave::app {

struct PermissionGroup {
  std::string_view group;
  std::span<const std::string_view> commands;
};

// The main window's permissions on plug-in commands; everything not listed is refused.
std::span<const PermissionGroup> main_window_permissions();
bool main_window_may_call(std::string_view plugin, std::string_view command);

// The plug-ins, in registration order.
std::span<const std::string_view> plugin_order();

}  // namespace hushwave::app
