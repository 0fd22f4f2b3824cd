#include "app/permissions.h"

#include <algorithm>
#include <array>

namespace hushwave::app {
namespace {

using namespace std::string_view_literals;

constexpr std::array app{"bundle_type"sv, "identifier"sv,       "name"sv, "register_listener"sv, "remove_listener"sv,
                         "version"sv,     "framework_version"sv};
constexpr std::array autostart{"disable"sv, "enable"sv, "is_enabled"sv};
constexpr std::array event{"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
constexpr std::array global_shortcut{"register"sv, "unregister"sv};
constexpr std::array http{"fetch"sv, "fetch_cancel"sv, "fetch_cancel_body"sv, "fetch_read_body"sv, "fetch_send"sv};
constexpr std::array image{"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
constexpr std::array menu{"append"sv,
                          "create_default"sv,
                          "get"sv,
                          "insert"sv,
                          "is_checked"sv,
                          "is_enabled"sv,
                          "items"sv,
                          "new"sv,
                          "popup"sv,
                          "prepend"sv,
                          "remove"sv,
                          "remove_at"sv,
                          "set_accelerator"sv,
                          "set_as_app_menu"sv,
                          "set_as_help_menu_for_nsapp"sv,
                          "set_as_window_menu"sv,
                          "set_as_windows_menu_for_nsapp"sv,
                          "set_checked"sv,
                          "set_enabled"sv,
                          "set_icon"sv,
                          "set_text"sv,
                          "text"sv};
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
constexpr std::array opener{"open_url"sv, "reveal_item_in_dir"sv};
constexpr std::array path{"basename"sv, "dirname"sv,   "extname"sv, "is_absolute"sv,
                          "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array positioner{"move_window"sv, "move_window_constrained"sv, "set_tray_icon_state"sv};
constexpr std::array process{"exit"sv, "restart"sv};
constexpr std::array resources{"close"sv};
constexpr std::array tray{"get_by_id"sv,
                          "new"sv,
                          "remove_by_id"sv,
                          "set_icon"sv,
                          "set_icon_as_template"sv,
                          "set_menu"sv,
                          "set_show_menu_on_left_click"sv,
                          "set_temp_dir_path"sv,
                          "set_title"sv,
                          "set_tooltip"sv,
                          "set_visible"sv};
constexpr std::array updater{"check"sv, "download"sv, "download_and_install"sv, "install"sv};
constexpr std::array webview{"get_all_webviews"sv, "internal_toggle_devtools"sv, "webview_position"sv,
                             "webview_size"sv};
constexpr std::array window{"available_monitors"sv,
                            "center"sv,
                            "close"sv,
                            "current_monitor"sv,
                            "cursor_position"sv,
                            "destroy"sv,
                            "get_all_windows"sv,
                            "hide"sv,
                            "inner_position"sv,
                            "inner_size"sv,
                            "internal_toggle_maximize"sv,
                            "is_always_on_top"sv,
                            "is_closable"sv,
                            "is_decorated"sv,
                            "is_enabled"sv,
                            "is_focused"sv,
                            "is_fullscreen"sv,
                            "is_maximizable"sv,
                            "is_maximized"sv,
                            "is_minimizable"sv,
                            "is_minimized"sv,
                            "is_resizable"sv,
                            "is_visible"sv,
                            "minimize"sv,
                            "monitor_from_point"sv,
                            "outer_position"sv,
                            "outer_size"sv,
                            "primary_monitor"sv,
                            "scale_factor"sv,
                            "set_always_on_top"sv,
                            "set_focus"sv,
                            "set_skip_taskbar"sv,
                            "show"sv,
                            "start_dragging"sv,
                            "theme"sv,
                            "title"sv};

const std::array<PermissionGroup, 17> kPermissions{{
    {"app", app},
    {"autostart", autostart},
    {"event", event},
    {"global-shortcut", global_shortcut},
    {"http", http},
    {"image", image},
    {"menu", menu},
    {"notification", notification},
    {"opener", opener},
    {"path", path},
    {"positioner", positioner},
    {"process", process},
    {"resources", resources},
    {"tray", tray},
    {"updater", updater},
    {"webview", webview},
    {"window", window},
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
