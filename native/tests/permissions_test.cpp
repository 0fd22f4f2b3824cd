#include "app/permissions.h"

#include <gtest/gtest.h>

using hushwave::app::main_window_may_call;

TEST(Permissions, TableDecidesPerGroupAndCommand) {
  struct Case {
    const char* plugin;
    const char* command;
    bool allowed;
  };
  const Case cases[] = {
      {"app", "version", true},
      {"autostart", "enable", true},
      {"global-shortcut", "register", true},
      {"global-shortcut", "is_registered", false},
      {"global-shortcut", "unregister_all", false},
      {"http", "fetch_send", true},
      {"menu", "set_as_help_menu_for_nsapp", true},
      {"notification", "notify", true},
      {"opener", "open_path", false},
      {"process", "restart", true},
      {"window", "set_size", false},
      {"window", "start_dragging", true},
      {"updater", "install", true},
      {"shell", "execute", false},
      {"fs", "read_file", false},
      {"Window", "show", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(main_window_may_call(c.plugin, c.command), c.allowed) << c.plugin << '|' << c.command;
}

TEST(Permissions, PluginsRegisterInTheirFixedOrder) {
  auto order = hushwave::app::plugin_order();
  std::vector<std::string_view> names(order.begin(), order.end());
  EXPECT_EQ(names, (std::vector<std::string_view>{"positioner", "global-shortcut", "opener", "updater", "process",
                                                  "http", "notification", "autostart"}));
}
