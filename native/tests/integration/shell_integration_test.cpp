// The desktop shell of the real host on the private session bus and X display of scripts/test-env:
// tray registration and clicks, the tray's menu over dbusmenu, the panel shortcut, a second launch
// and a restart. The panel is watched from outside, through xdotool, as a user would see it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/loopback_page.h"
#include "tests/integration/status_notifier_watcher.h"
#include "tests/integration/subprocess.h"

namespace {

using hushwave::testing::Child;
using hushwave::testing::LoopbackPage;
using hushwave::testing::StatusNotifierWatcher;
using namespace std::chrono_literals;

constexpr auto kStartTime = 30s;

// Polls until `condition` holds or the time is up; its last answer.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The host's panel as the X server has it: shown or not, and where.
struct PanelOnScreen {
  bool visible = false;
  int x = 0;
  int y = 0;
};

PanelOnScreen panel_of(pid_t pid) {
  std::string id = trimmed(hushwave::testing::run(
      {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Hushwave$"}));
  if (id.empty()) return {};
  id = id.substr(0, id.find('\n'));
  std::istringstream geometry(hushwave::testing::run({"xdotool", "getwindowgeometry", "--shell", id}));
  PanelOnScreen panel{true, 0, 0};
  for (std::string line; std::getline(geometry, line);) {
    if (line.rfind("X=", 0) == 0) panel.x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) panel.y = std::stoi(line.substr(2));
  }
  return panel;
}

// Exit status once the process ended by itself within the time; nullopt if it still runs.
std::optional<int> exit_within(Child& child, std::chrono::seconds timeout) {
  const std::string stat = "/proc/" + std::to_string(child.pid()) + "/stat";
  auto ended = [&] {
    std::ifstream file(stat);
    std::string pid, name, state;
    file >> pid >> name >> state;
    return state == "Z";
  };
  if (!eventually(ended, timeout)) return std::nullopt;
  return child.wait();
}

std::string cmdline_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One dbusmenu entry as the panel that draws the menu reads it.
struct Entry {
  int id = 0;
  std::string label;  // "---" for a separator
  std::string toggle;
  std::vector<Entry> children;
};

Entry to_entry(GVariant* node) {
  Entry entry;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(node, "(i@a{sv}@av)", &entry.id, &properties, &children);
  const char* text = nullptr;
  const char* type = nullptr;
  const char* toggle = nullptr;
  if (g_variant_lookup(properties, "type", "&s", &type) && g_strcmp0(type, "separator") == 0) {
    entry.label = "---";
  } else if (g_variant_lookup(properties, "label", "&s", &text)) {
    entry.label = text;
  }
  if (g_variant_lookup(properties, "toggle-type", "&s", &toggle)) entry.toggle = toggle;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    entry.children.push_back(to_entry(child));
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return entry;
}

std::vector<std::string> labels(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

// A launched host with its tray as the watcher saw it register.
class ShellHost {
 public:
  ShellHost(StatusNotifierWatcher& watcher, std::vector<std::string> env, std::size_t registration = 1)
      : watcher_(watcher), child_(command(std::move(env)), false, false) {
    auto item = watcher_.wait_for_item(registration, kStartTime);
    if (item) item_ = *item;
  }

  static std::vector<std::string> command(std::vector<std::string> env) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(HUSHWAVE_EXE);
    return argv;
  }

  bool registered() const { return !item_.sender.empty(); }
  const StatusNotifierWatcher::Item& item() const { return item_; }
  void take_registration(const StatusNotifierWatcher::Item& item) { item_ = item; }
  Child& child() { return child_; }

  GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(watcher_.bus(), item_.service.c_str(), path, interface, method, args,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

  void activate(int x, int y) {
    if (GVariant* reply =
            call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", x, y)))
      g_variant_unref(reply);
  }

  std::string menu_path() {
    GVariant* reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
    if (!reply) return {};
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return path;
  }

  std::vector<Entry> menu() {
    GVariant* reply = call(menu_path().c_str(), "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!reply) return {};
    guint32 revision = 0;
    GVariant* root = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
    Entry top = to_entry(root);
    g_variant_unref(root);
    g_variant_unref(reply);
    return top.children;
  }

  // Chooses a menu entry by its label, as a click in the panel's menu does.
  void choose(const std::string& label) {
    for (const auto& entry : menu()) {
      if (entry.label != label) continue;
      GVariant* reply = g_dbus_connection_call_sync(
          watcher_.bus(), item_.service.c_str(), menu_path().c_str(), "com.canonical.dbusmenu", "Event",
          g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
          10000, nullptr, nullptr);
      // The host may be gone before its answer is read; the test looks at the process instead.
      if (reply) g_variant_unref(reply);
      return;
    }
    ADD_FAILURE() << "no menu entry " << label;
  }

 private:
  StatusNotifierWatcher& watcher_;
  Child child_;
  StatusNotifierWatcher::Item item_;
};

class ShellIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "run under scripts/test-env";
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under scripts/test-env";
    ASSERT_TRUE(watcher.ready()) << "another StatusNotifierWatcher holds the name";
  }

  // Each test's host claims its own instance name, and a page that never sets a menu.
  std::vector<std::string> env(const std::string& instance) {
    return {"HUSHWAVE_INSTANCE_ID=" + instance, "HUSHWAVE_DEV_URL=" + blank.url()};
  }

  StatusNotifierWatcher watcher;
  LoopbackPage blank{[](int) { return std::string("<!doctype html><title>blank</title>"); }};
};

TEST_F(ShellIntegration, TrayClickPlacesThePanelUnderTheIconAndQuitEndsTheApp) {
  ShellHost host(watcher, env("tray"));
  ASSERT_TRUE(host.registered()) << "the item never registered with the watcher";
  EXPECT_EQ(host.item().service, "org.kde.StatusNotifierItem-" + std::to_string(host.child().pid()) + "-1");
  EXPECT_EQ(labels(host.menu()), (std::vector<std::string>{"Show Hushwave", "Quit Hushwave"}));
  EXPECT_FALSE(panel_of(host.child().pid()).visible);

  host.activate(640, 10);
  ASSERT_TRUE(eventually([&] { return panel_of(host.child().pid()).visible; }));
  PanelOnScreen shown = panel_of(host.child().pid());
  // 350 wide, centred under the click: 640 + 0.5 - 175; its top on the icon's bottom edge.
  EXPECT_EQ(shown.x, 465);
  EXPECT_EQ(shown.y, 11);

  host.activate(640, 10);
  EXPECT_TRUE(eventually([&] { return !panel_of(host.child().pid()).visible; }));

  host.choose("Quit Hushwave");
  EXPECT_EQ(exit_within(host.child(), 20s), 0);
}

TEST_F(ShellIntegration, TheFrontEndInstallsItsFullMenu) {
  // The real front end this time.
  ShellHost host(watcher, {"HUSHWAVE_INSTANCE_ID=full-menu"});
  ASSERT_TRUE(host.registered());
  std::vector<Entry> menu;
  ASSERT_TRUE(eventually(
      [&] {
        menu = host.menu();
        return menu.size() > 2;
      },
      40s))
      << "the front end never set its menu";
  auto names = labels(menu);
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(names.front(), "Show Hushwave");
  EXPECT_EQ(names[1], "---");
  EXPECT_EQ(names[2], "Quick Stations");
  EXPECT_EQ(labels(menu[2].children), (std::vector<std::string>{"SomaFM Fluid", "SomaFM Groove Salad",
                                                                "Nightride FM Chillsynth", "SomaFM Drone Zone"}));
  EXPECT_EQ(names[names.size() - 3], "Launch at Login");
  EXPECT_EQ(menu[menu.size() - 3].toggle, "checkmark");
  EXPECT_EQ(names[names.size() - 2], "---");
  EXPECT_EQ(names.back(), "Quit Hushwave");

  host.choose("Quit Hushwave");
  EXPECT_EQ(exit_within(host.child(), 20s), 0);
}

TEST_F(ShellIntegration, ThePanelShortcutTogglesThePanel) {
  ShellHost host(watcher, env("shortcut"));
  ASSERT_TRUE(host.registered());
  hushwave::testing::run({"xdotool", "key", "ctrl+shift+l"});
  ASSERT_TRUE(eventually([&] { return panel_of(host.child().pid()).visible; }));
  hushwave::testing::run({"xdotool", "key", "ctrl+shift+l"});
  EXPECT_TRUE(eventually([&] { return !panel_of(host.child().pid()).visible; }));
  // Without Shift the keys are someone else's.
  hushwave::testing::run({"xdotool", "key", "ctrl+l"});
  hushwave::testing::run({"xdotool", "key", "ctrl+shift+l"});
  EXPECT_TRUE(eventually([&] { return panel_of(host.child().pid()).visible; }));
}

TEST_F(ShellIntegration, ASecondLaunchTogglesTheFirst) {
  ShellHost first(watcher, env("second-launch"));
  ASSERT_TRUE(first.registered());
  int status = -1;
  hushwave::testing::run(ShellHost::command(env("second-launch")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(eventually([&] { return panel_of(first.child().pid()).visible; }));
  hushwave::testing::run(ShellHost::command(env("second-launch")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(eventually([&] { return !panel_of(first.child().pid()).visible; }));
  // Another instance name is another app.
  ShellHost other(watcher, env("second-launch-other"), 2);
  EXPECT_TRUE(other.registered());
  EXPECT_FALSE(panel_of(first.child().pid()).visible);
}

TEST_F(ShellIntegration, RestartRunsTheSameProgramAgain) {
  // The first page asks for a restart; the program that comes back loads the page again.
  LoopbackPage page([](int n) {
    if (n > 1) return std::string("<!doctype html><title>again</title>");
    return std::string(
        "<!doctype html><script>window.webkit.messageHandlers.ipc.postMessage("
        "{cmd: 'plugin:process|restart', args: {}});</script>");
  });
  ShellHost host(watcher, {"HUSHWAVE_INSTANCE_ID=restart", "HUSHWAVE_DEV_URL=" + page.url()});
  ASSERT_TRUE(host.registered());
  const std::string before = cmdline_of(host.child().pid());
  ASSERT_TRUE(eventually([&] { return page.loads() >= 2; }, 40s)) << "the program did not come back";
  EXPECT_EQ(cmdline_of(host.child().pid()), before);
  // It has its tray again, under the same process id, and answers a second launch.
  auto again = watcher.wait_for_item(2, kStartTime);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->service, host.item().service);
  EXPECT_NE(again->sender, host.item().sender);
  host.take_registration(*again);
  int status = -1;
  hushwave::testing::run(ShellHost::command({"HUSHWAVE_INSTANCE_ID=restart", "HUSHWAVE_DEV_URL=" + page.url()}),
                         &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(eventually([&] { return panel_of(host.child().pid()).visible; }));
  host.choose("Quit Hushwave");
  EXPECT_EQ(exit_within(host.child(), 20s), 0);
}

}  // namespace
