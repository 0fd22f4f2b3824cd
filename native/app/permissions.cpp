/*
 * Holds the fixed list of plug-in commands the main window may call and answers whether a given
 * pair is on it. Each group's array feeds one entry of a table, which main_window_may_call
 * searches first by plug-in, then by command. The plug-in order is a separate list, and the two
 * need not name the same things: `positioner` is ordered but has no permitted commands.
 */
#include "app/permissions.h"

#include <algorithm>
#include <array>

namespace hushwave::app {
namespace {

using namespace std::string_view_literals;

// Only commands a subsystem registers; a plug-in's entries arrive with the plug-in.
constexpr std::array app{"identifier"sv, "name"sv, "version"sv};
constexpr std::array autostart{"disable"sv, "enable"sv, "is_enabled"sv};
// Matching uses the hyphenated string given in the table below, not this array's name.
constexpr std::array global_shortcut{"register"sv, "unregister"sv};
constexpr std::array http{"fetch"sv};
constexpr std::array notification{"batch"sv,
                                  "cancel"sv,
                                  "check_permissions"sv,
                                  "create_channel"sv,
                                  "delete_channel"sv,
                                  "get_active"sv,
                                  "get_pending"sv,
                                  "is_permission_granted"sv,
                                  "list_channels"sv,
                                  "notify"sv,
                                  "permission_state"sv,
                                  "register_action_types"sv,
                                  "register_listener"sv,
                                  "remove_active"sv,
                                  "request_permission"sv,
                                  "show"sv};
constexpr std::array opener{"open_url"sv};
constexpr std::array process{"exit"sv, "restart"sv};
constexpr std::array tray{"get_by_id"sv, "set_icon"sv, "set_menu"sv};
constexpr std::array updater{"check"sv, "download"sv, "download_and_install"sv, "install"sv};
constexpr std::array window{"start_dragging"sv};

// The entries are views of the arrays above, which have static storage, so spans handed to callers
// stay valid. The size is written out and must grow with the table.
const std::array<PermissionGroup, 10> kPermissions{{
    {"app", app},
    {"autostart", autostart},
    {"global-shortcut", global_shortcut},
    {"http", http},
    {"notification", notification},
    {"opener", opener},
    {"process", process},
    {"tray", tray},
    {"updater", updater},
    {"window", window},
}};

constexpr std::array kPluginOrder{"positioner"sv, "global-shortcut"sv, "opener"sv,   "updater"sv, "process"sv,
                                  "http"sv,       "notification"sv,    "autostart"sv};

}  // namespace

std::span<const PermissionGroup> main_window_permissions() { return kPermissions; }

bool main_window_may_call(std::string_view plugin, std::string_view command) {
  // Both matches are exact and case-sensitive. `process` with `restart` passes, `process` with
  // `stop` fails at the second search, and an unknown plug-in is refused without looking at the
  // command.
  auto group = std::find_if(kPermissions.begin(), kPermissions.end(), [&](const auto& g) { return g.group == plugin; });
  if (group == kPermissions.end()) return false;
  return std::find(group->commands.begin(), group->commands.end(), command) != group->commands.end();
}

std::span<const std::string_view> plugin_order() { return kPluginOrder; }

}  // namespace hushwave::app
