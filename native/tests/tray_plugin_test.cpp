/*
 * Checks the tray from both sides: the page's commands that set its menu and icon, and the host's
 * own reactions to clicks. The command tests go through the dispatcher of a test host into a fake
 * tray that records what reaches it, so a refused request shows as a failed reply and an unchanged
 * record. The last test starts the tray directly and calls the handlers it was given, as a desktop
 * would.
 */
#include "shell/tray_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_window.h"
#include "shell/tray_menu.h"
#include "test_host.h"

namespace {

using hushwave::Json;
using hushwave::platform::MenuItem;
using hushwave::platform::MenuItemKind;

// Keeps every menu and icon in order of arrival, so a test can tell a second call from a replaced
// value. The stored handlers let a test play the part of the user.
struct FakeTray : hushwave::platform::Tray {
  hushwave::platform::TrayHandlers handlers;
  std::vector<std::vector<MenuItem>> menus;
  std::vector<hushwave::platform::RgbaImage> icons;
  bool started = false;

  void start(hushwave::platform::TrayHandlers h) override {
    handlers = std::move(h);
    started = true;
  }
  void set_menu(std::vector<MenuItem> items) override { menus.push_back(std::move(items)); }
  void set_icon(hushwave::platform::RgbaImage image) override { icons.push_back(std::move(image)); }
};

// Records how the app was asked to end.
struct QuitRecorder : hushwave::platform::EventLoop {
  std::optional<int> quit_code;
  // Tasks run at once inside the call, and the delay of post_after is ignored, so a test sees
  // their effect without pumping a loop.
  void post(std::function<void()> task) override { task(); }
  void post_after(std::chrono::milliseconds, std::function<void()> task) override { task(); }
  int run() override { return 0; }
  void quit(int code) override { quit_code = code; }
};

// Flattens a menu to one line per entry, with two more spaces for each level down. A submenu
// without an id shows as ":Quick Stations", with nothing before the colon.
std::vector<std::string> texts(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    out.push_back(item.kind == MenuItemKind::Separator ? "---" : item.id + ":" + item.text);
    // The recursive call has already indented deeper levels, so a grandchild ends up with four
    // spaces.
    for (const auto& child : texts(item.children)) out.push_back("  " + child);
  }
  return out;
}

const Json kFullMenu = Json::parse(R"([
  {"kind": "item", "id": "show", "text": "Show Hushwave"},
  {"kind": "separator"},
  {"kind": "submenu", "text": "Quick Stations", "items": [
    {"kind": "item", "id": "station:fluid", "text": "SomaFM Fluid ✓"}
  ]},
  {"kind": "item", "id": "now-playing-label", "text": "♪ SomaFM Fluid", "enabled": false},
  {"kind": "check", "id": "autostart", "text": "Launch at Login", "checked": true},
  {"kind": "item", "id": "quit", "text": "Quit Hushwave"}
])");

}  // namespace

TEST(TrayPlugin, SetsThePagesMenuOnTheOneTray) {
  hushwave::testing::TestHost host;
  auto tray = std::make_shared<FakeTray>();
  // Set after the host has registered its commands, so they have to look up the tray when they are
  // called, not when they are registered.
  host.services.tray = tray;
  EXPECT_EQ(host.call("plugin:tray|get_by_id", {{"id", "tray"}}).value, "tray");
  // An unknown id is answered with null, so the page can tell that there is no such tray.
  EXPECT_TRUE(host.call("plugin:tray|get_by_id", {{"id", "other"}}).value.is_null());
  auto reply = host.call("plugin:tray|set_menu", {{"id", "tray"}, {"items", kFullMenu}});
  ASSERT_TRUE(reply.ok) << reply.error;
  ASSERT_EQ(tray->menus.size(), 1u);
  EXPECT_EQ(texts(tray->menus[0]),
            (std::vector<std::string>{"show:Show Hushwave", "---", ":Quick Stations", "  station:fluid:SomaFM Fluid ✓",
                                      "now-playing-label:♪ SomaFM Fluid", "autostart:Launch at Login",
                                      "quit:Quit Hushwave"}));
  // The index counts top-level entries only: the station inside the submenu takes no place, so 3
  // is the label and 4 the check item.
  EXPECT_FALSE(tray->menus[0][3].enabled);
  EXPECT_EQ(tray->menus[0][4].kind, MenuItemKind::Check);
  EXPECT_TRUE(tray->menus[0][4].checked);
}

TEST(TrayPlugin, WithoutATrayThereIsNone) {
  hushwave::testing::TestHost host;
  EXPECT_TRUE(host.call("plugin:tray|get_by_id", {{"id", "tray"}}).value.is_null());
  // A missing tray is a plain null for get_by_id, but an error for a command that needs one.
  EXPECT_FALSE(host.call("plugin:tray|set_menu", {{"id", "tray"}, {"items", Json::array()}}).ok);
}

TEST(TrayPlugin, RefusesMalformedMenus) {
  struct Case {
    const char* name;
    Json items;
  };
  Json deep = Json::array({{{"kind", "item"}, {"id", "x"}, {"text", "x"}}});
  // Wraps the item in three submenus, which puts it on the fourth level. Each entry is well
  // formed, so only the depth can cause the refusal.
  for (int i = 0; i < 3; ++i) deep = Json::array({{{"kind", "submenu"}, {"text", "s"}, {"items", deep}}});
  Json many = Json::array();
  // Separators need no id or text, so nothing but their number, 201, is wrong here.
  for (int i = 0; i < 201; ++i) many.push_back({{"kind", "separator"}});
  const Case cases[] = {
      {"not a list", Json::object()},
      {"unknown kind", Json::parse(R"([{"kind": "radio", "id": "a", "text": "A"}])")},
      {"item without id", Json::parse(R"([{"kind": "item", "text": "A"}])")},
      {"item without text", Json::parse(R"([{"kind": "item", "id": "a"}])")},
      {"text not a string", Json::parse(R"([{"kind": "item", "id": "a", "text": 3}])")},
      {"enabled not a boolean", Json::parse(R"([{"kind": "item", "id": "a", "text": "A", "enabled": "no"}])")},
      {"submenu without items", Json::parse(R"([{"kind": "submenu", "text": "S"}])")},
      {"too deep", deep},
      {"too many", many},
  };
  for (const auto& c : cases) {
    // A new host and tray for each row, so a menu accepted by one row cannot show up in the check
    // of another.
    hushwave::testing::TestHost host;
    auto tray = std::make_shared<FakeTray>();
    host.services.tray = tray;
    auto reply = host.call("plugin:tray|set_menu", {{"id", "tray"}, {"items", c.items}});
    EXPECT_FALSE(reply.ok) << c.name;
    // A menu is refused as a whole: no valid part of it may reach the tray.
    EXPECT_TRUE(tray->menus.empty()) << c.name;
  }
}

TEST(TrayPlugin, SetsAnIconOfExactlyWidthTimesHeightPixels) {
  hushwave::testing::TestHost host;
  auto tray = std::make_shared<FakeTray>();
  host.services.tray = tray;
  // Two pixels of four bytes each, so the length must be 2 * 1 * 4 = 8.
  std::vector<int> two_by_one{255, 0, 0, 255, 0, 0, 255, 128};
  auto reply = host.call("plugin:tray|set_icon", {{"id", "tray"}, {"width", 2}, {"height", 1}, {"rgba", two_by_one}});
  ASSERT_TRUE(reply.ok) << reply.error;
  ASSERT_EQ(tray->icons.size(), 1u);
  EXPECT_EQ(tray->icons[0].width, 2);
  EXPECT_EQ(tray->icons[0].pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));

  struct Case {
    const char* name;
    int width;
    int height;
    std::vector<int> rgba;
  };
  // Apart from "short", the length fits the given size, so another rule must refuse the row: 0 * 1
  // * 4 = 0 bytes for "no width", and 257 * 4 = 1028 bytes for "too large".
  const Case bad[] = {
      {"short", 2, 1, {255, 0, 0, 255}},
      {"byte out of range", 1, 1, {256, 0, 0, 255}},
      {"negative byte", 1, 1, {-1, 0, 0, 255}},
      {"no width", 0, 1, {}},
      {"too large", 257, 1, std::vector<int>(257 * 4, 0)},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(
        host.call("plugin:tray|set_icon", {{"id", "tray"}, {"width", c.width}, {"height", c.height}, {"rgba", c.rgba}})
            .ok)
        << c.name;
  }
  // Still the one icon from the valid call above; no bad row added another.
  EXPECT_EQ(tray->icons.size(), 1u);
}

TEST(TrayStart, ShowsTheMinimalMenuAndActsOnClicks) {
  FakeTray tray;
  hushwave::testing::FakeWindow window;
  hushwave::platform::MainWindow* slot = &window;
  hushwave::shell::PanelState state;
  hushwave::shell::PanelController panel(state, slot);
  QuitRecorder loop;
  std::vector<std::string> page_items;
  std::ostringstream log;
  hushwave::shell::start_tray(
      tray, panel, loop, [&](const std::string& id) { page_items.push_back(id); }, log);

  ASSERT_TRUE(tray.started);
  ASSERT_EQ(tray.menus.size(), 1u);
  // The menu that stands until the page sends its own, so the panel can be opened and the app
  // ended without the page.
  EXPECT_EQ(texts(tray.menus[0]), (std::vector<std::string>{"show:Show Hushwave", "quit:Quit Hushwave"}));

  tray.handlers.activate(640, 10);
  EXPECT_TRUE(window.visible);
  // The same result as the first row of the placement test, which also starts from the click point
  // 640, 10.
  EXPECT_EQ(window.position, (hushwave::platform::PhysicalPoint{465, 11}));
  tray.handlers.menu_item("show");
  // The panel was visible after the click, so "show" hides it: the entry toggles.
  EXPECT_FALSE(window.visible);
  tray.handlers.menu_item("station:fluid");
  // Ids the host does not handle itself are passed on to the page unchanged.
  EXPECT_EQ(page_items, (std::vector<std::string>{"station:fluid"}));
  EXPECT_FALSE(loop.quit_code.has_value());
  tray.handlers.menu_item("quit");
  EXPECT_EQ(loop.quit_code, 0);
  EXPECT_EQ(page_items.size(), 1u);  // show and quit are the host's

  tray.handlers.no_host();
  tray.handlers.no_host();
  const std::string said = log.str();
  // Needed before the next check: if the text were missing, find and rfind would both give npos
  // and count as equal.
  EXPECT_NE(said.find("Ctrl+Shift+L"), std::string::npos);
  EXPECT_EQ(said.find("Ctrl+Shift+L"), said.rfind("Ctrl+Shift+L"));  // said once
}
