#include "app/permissions.h"

#include <algorithm>
#include <array>

namespace hushwave::app {
namespace {

using namespace std::string_view_literals;

// Only commands a subsystem registers; a plug-in's entries arrive with the plug-in.
constexpr std::array app{"identifier"sv, "name"sv, "version"sv};
constexpr std::array http{"fetch"sv};
constexpr std::array opener{"open_url"sv};
constexpr std::array process{"exit"sv};

const std::array<PermissionGroup, 4> kPermissions{{
    {"app", app},
    {"http", http},
    {"opener", opener},
    {"process", process},
}};

constexpr std::array kPluginOrder{"positioner"sv, "global-shortcut"sv, "opener"sv,   "updater"sv, "process"sv,
                                  "http"sv,       "notification"sv,    "autostart"sv};

}  // namespace

std::span<const PermissionGroup> main_window_permissions() { return kPermissions; }

bool main_window_may_call(std::string_view plugin, std::string_view command) {
  auto group = std::find_if(kPermissions.begin(), kPermissions.end(), [&](const auto& g) { return g.group == plugin; });
  if (group == kPermissions.end()) return false;
  return std::find(group->commands.begin(), group->commands.end(), command) != group->commands.end();
}

std::span<const std::string_view> plugin_order() { return kPluginOrder; }

}  // namespace hushwave::app
