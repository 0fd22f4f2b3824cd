/*
 * Drives the global-shortcut commands through the bridge against fake key grabs. A register call
 * turns accelerator text into a KeyCombo and grabs it; pressing that combo on the fake runs the
 * stored callback, which ends either in the page's list of texts or in the host's own panel
 * counter. Page and host share one set of grabs, so the tests also cover who owns a combination
 * and what the page is told when a grab fails.
 */
#include "shell/global_shortcut_plugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

using hushwave::platform::KeyCombo;

// Key grabs that remember what is held and can be told that a combination is someone else's.
struct FakeGrabs : hushwave::platform::GlobalShortcuts {
  std::string reason;
  std::vector<std::string> taken;  // keys another application holds
  std::map<KeyCombo, std::function<void()>> held;

  std::string unavailable_reason() const override { return reason; }
  hushwave::Status grab(const KeyCombo& combo, std::function<void()> on_press) override {
    // Compares the key alone and ignores modifiers, so "q" in `taken` refuses every combination on
    // that key.
    for (const auto& key : taken)
      if (key == combo.key) return hushwave::fail("The shortcut is taken by another application");
    // A second grab of the same combo overwrites the callback, so `held` keeps one entry per
    // combination.
    held[combo] = std::move(on_press);
    return {};
  }
  void release(const KeyCombo& combo) override { held.erase(combo); }
  // Stands in for the user's key press; false means that nobody holds the combination.
  bool press(const KeyCombo& combo) {
    auto found = held.find(combo);
    if (found == held.end()) return false;
    found->second();
    return true;
  }
};

const KeyCombo kPanel{.ctrl = true, .shift = true, .key = "l"};
const KeyCombo kMute{.ctrl = true, .shift = true, .key = "m"};
// "bracketright" is the key name that the accelerator character "]" has to be translated to.
const KeyCombo kNext{.ctrl = true, .shift = true, .key = "bracketright"};

struct ShortcutHost : hushwave::testing::TestHost {
  // Shared with `services`, so a test can press keys on the very object the host grabs through.
  std::shared_ptr<FakeGrabs> grabs = std::make_shared<FakeGrabs>();
  std::vector<std::string> page_presses;
  int panel_presses = 0;

  ShortcutHost() {
    // The grabs must be in place before add_host below, which takes the panel's combination
    // through them.
    services.shortcuts = grabs;
    state.shortcuts.set_page_sink([this](const std::string& accelerator) { page_presses.push_back(accelerator); });
    EXPECT_TRUE(state.shortcuts.add_host("CmdOrCtrl+Shift+L", [this] { ++panel_presses; }).ok());
  }
  hushwave::bridge::Reply shortcuts(const char* command, std::vector<std::string> list) {
    return call(std::string("plugin:global-shortcut|") + command, {{"shortcuts", list}});
  }
};

}  // namespace

TEST(GlobalShortcutPlugin, PagePressesReachThePageUnderTheTextItRegistered) {
  ShortcutHost host;
  auto reply = host.shortcuts("register", {"CommandOrControl+Shift+M", "CommandOrControl+Shift+]"});
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(host.grabs->press(kNext));
  EXPECT_TRUE(host.grabs->press(kMute));
  EXPECT_TRUE(host.grabs->press(kPanel));
  // The order is that of the presses, not of registration, and the panel's press is absent because
  // it went to the host's callback.
  EXPECT_EQ(host.page_presses, (std::vector<std::string>{"CommandOrControl+Shift+]", "CommandOrControl+Shift+M"}));
  EXPECT_EQ(host.panel_presses, 1);
}

TEST(GlobalShortcutPlugin, UnregisterReleasesTheGrab) {
  ShortcutHost host;
  ASSERT_TRUE(host.shortcuts("register", {"CommandOrControl+Shift+M"}).ok);
  ASSERT_TRUE(host.shortcuts("unregister", {"CommandOrControl+Shift+M"}).ok);
  EXPECT_FALSE(host.grabs->press(kMute));
  EXPECT_TRUE(host.page_presses.empty());
  // Registering again after a page reload is not an error, and grabs once.
  ASSERT_TRUE(host.shortcuts("register", {"CmdOrCtrl+Shift+M"}).ok);
  // Both spellings mean the same combination here, so the second call has to be recognised by its
  // keys and not by its text.
  ASSERT_TRUE(host.shortcuts("register", {"CommandOrControl+Shift+M"}).ok);
  // The two are the panel's combination and the mute one.
  EXPECT_EQ(host.grabs->held.size(), 2u);
}

TEST(GlobalShortcutPlugin, ThePanelShortcutStaysTheHosts) {
  ShortcutHost host;
  // Spelled differently from the host's "CmdOrCtrl+Shift+L" but the same keys, so it still
  // collides.
  auto taken = host.shortcuts("register", {"Control+Shift+L"});
  EXPECT_FALSE(taken.ok);
  EXPECT_NE(taken.error.find("already registered"), std::string::npos) << taken.error;
  EXPECT_FALSE(host.shortcuts("unregister", {"CmdOrCtrl+Shift+L"}).ok);
  // Neither the refused register nor the refused unregister may disturb the host's grab or its
  // callback.
  EXPECT_TRUE(host.grabs->press(kPanel));
  EXPECT_EQ(host.panel_presses, 1);
  EXPECT_TRUE(host.page_presses.empty());
}

TEST(GlobalShortcutPlugin, FailuresAreErrorTexts) {
  struct Case {
    const char* name;
    hushwave::Json args;
    const char* error_part;
  };
  const Case cases[] = {
      {"unknown key", {{"shortcuts", {"Ctrl+Shift+Foo"}}}, "Unknown key"},
      {"taken elsewhere", {{"shortcuts", {"Ctrl+Shift+Q"}}}, "taken by another application"},
      {"not a list", {{"shortcuts", "Ctrl+Shift+M"}}, "array"},
      {"missing", hushwave::Json::object(), "shortcuts"},
  };
  for (const auto& c : cases) {
    ShortcutHost host;
    // Matters to the "taken elsewhere" case alone; the other cases fail before any grab on that
    // key.
    host.grabs->taken = {"q"};
    auto reply = host.call("plugin:global-shortcut|register", c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_NE(reply.error.find(c.error_part), std::string::npos) << c.name << ": " << reply.error;
  }
}

TEST(GlobalShortcutPlugin, ADesktopWithoutGrabsSaysSo) {
  // A plain TestHost, because ShortcutHost's constructor expects the panel grab to succeed.
  hushwave::testing::TestHost host;
  auto grabs = std::make_shared<FakeGrabs>();
  grabs->reason = "Global shortcuts are not available on this desktop";
  host.services.shortcuts = grabs;
  auto reply = host.call("plugin:global-shortcut|register", {{"shortcuts", {"Ctrl+Shift+M"}}});
  EXPECT_FALSE(reply.ok);
  // The desktop's own reason must reach the page word for word.
  EXPECT_EQ(reply.error, grabs->reason);
  hushwave::testing::TestHost headless;
  EXPECT_FALSE(headless.call("plugin:global-shortcut|register", {{"shortcuts", {"Ctrl+Shift+M"}}}).ok);
}

TEST(GlobalShortcutPlugin, IsRegisteredIsRefused) {
  ShortcutHost host;
  // The host really holds this accelerator, so the refusal concerns the command itself and not an
  // unknown shortcut.
  auto reply = host.call("plugin:global-shortcut|is_registered", {{"shortcut", "CmdOrCtrl+Shift+L"}});
  EXPECT_FALSE(reply.ok);
}
