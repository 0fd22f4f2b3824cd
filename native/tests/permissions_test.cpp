/*
 * Pins down which plugin commands the main window may call, and ties that table to the dispatcher.
 * One test asks the permission function about single pairs, one walks the whole table and looks up
 * each command in a fully registered host, and one fixes the plugin order. A command added to the
 * table therefore also needs a handler, or the second test fails.
 */
#include "app/permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "test_host.h"

using hushwave::app::main_window_may_call;

TEST(Permissions, TableDecidesPerGroupAndCommand) {
  struct Case {
    const char* plugin;
    const char* command;
    bool allowed;
  };
  // Group and command must both match exactly, including case, as the last two rows show. A
  // permitted group does not open its other commands: "opener" allows open_url but not open_path.
  const Case cases[] = {
      {"app", "version", true},
      {"app", "bundle_type", false},
      {"autostart", "enable", true},
      {"autostart", "disable", true},
      {"autostart", "is_enabled", true},
      {"autostart", "toggle", false},
      {"notification", "notify", true},
      {"notification", "is_permission_granted", true},
      {"notification", "request_permission", true},
      {"notification", "show", true},
      {"notification", "remove_channel", false},
      {"http", "fetch", true},
      {"http", "fetch_send", false},
      {"opener", "open_url", true},
      {"opener", "open_path", false},
      {"opener", "reveal_item_in_dir", false},
      {"process", "exit", true},
      {"process", "restart", true},
      {"window", "start_dragging", true},
      {"window", "set_size", false},
      {"tray", "set_menu", true},
      {"tray", "set_icon", true},
      {"tray", "get_by_id", true},
      {"tray", "new", false},
      {"global-shortcut", "register", true},
      {"global-shortcut", "unregister", true},
      {"global-shortcut", "is_registered", false},
      {"global-shortcut", "unregister_all", false},
      {"updater", "check", true},
      {"updater", "download", true},
      {"updater", "install", true},
      {"updater", "download_and_install", true},
      {"updater", "set_key", false},
      {"shell", "execute", false},
      {"fs", "read_file", false},
      {"App", "version", false},
      {"app", "Version", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(main_window_may_call(c.plugin, c.command), c.allowed) << c.plugin << '|' << c.command;
}

TEST(Permissions, EveryPermittedCommandIsRegistered) {
  hushwave::testing::TestHost host;
  for (const auto& group : hushwave::app::main_window_permissions()) {
    for (auto command : group.commands) {
      // Builds the name the dispatcher knows, such as "plugin:http|fetch". The check runs from the
      // table to the dispatcher only, so a registered command that the table lacks does not fail
      // here.
      auto name = "plugin:" + std::string(group.group) + "|" + std::string(command);
      EXPECT_TRUE(host.dispatcher.has_command(name)) << name;
    }
  }
}

TEST(Permissions, PluginsRegisterInTheirFixedOrder) {
  auto order = hushwave::app::plugin_order();
  // Copied into a vector so that one comparison covers the names, their number and their order.
  std::vector<std::string_view> names(order.begin(), order.end());
  EXPECT_EQ(names, (std::vector<std::string_view>{"positioner", "global-shortcut", "opener", "updater", "process",
                                                  "http", "notification", "autostart"}));
}
