// The portal shortcut backend against a fake GlobalShortcuts portal on the private session bus of
// scripts/test-env.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/portal_global_shortcuts.h"
#include "tests/integration/subprocess.h"

namespace {

using hushwave::platform::KeyCombo;
using hushwave::platform::linux_gio::make_portal_global_shortcuts;
using hushwave::platform::linux_gio::portal_trigger;
using hushwave::platform::linux_gio::PortalTimeouts;
using hushwave::testing::Child;
using namespace std::chrono_literals;

const KeyCombo kPanel{.ctrl = true, .shift = true, .key = "l"};
const KeyCombo kMute{.ctrl = true, .shift = true, .key = "m"};
constexpr auto kLineWait = 10s;

bool private_bus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") && std::getenv("HUSHWAVE_TEST_ENV"); }

// A macro rather than a function, because FAIL and GTEST_SKIP work by returning from the function
// they stand in. Inside a helper they would leave only the helper, and the test body would run on.
#define REQUIRE_PRIVATE_BUS()                                                                        \
  if (!private_bus()) {                                                                              \
    if (std::getenv("CI")) FAIL() << "no private session bus: run the tests under scripts/test-env"; \
    GTEST_SKIP() << "no private session bus: run the tests under scripts/test-env";                  \
  }

// Runs the main context, where presses arrive, until `done` holds; false if it never does.
bool pump_until(const std::function<bool()>& done) {
  // The iteration below does not block, so the condition and the deadline are checked again even
  // when no event arrives; the 1 ms sleep keeps the loop from spinning.
  auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Drives the fake portal over its standard streams: commands go in, and a line comes out for each
// thing it did. The executable is put in front of the arguments inside the initializer, because
// the child starts as soon as the member is built.
struct FakePortal {
  Child child;
  explicit FakePortal(std::vector<std::string> args = {})
      : child(
            [&] {
              args.insert(args.begin(), HUSHWAVE_FAKE_SHORTCUTS_PORTAL);
              return args;
            }(),
            true, true) {}
  std::optional<std::string> line() { return child.read_line(kLineWait); }
  // Returns once the portal has confirmed the command, so whatever follows meets its new behavior.
  // The next line must be that confirmation, so pending "bound" or "closed" lines have to be read
  // before calling this.
  void tell(const std::string& command) {
    child.write(command + "\n");
    EXPECT_EQ(line(), "ok " + command);
  }
};

TEST(PortalShortcuts, TriggerTextFollowsTheShortcutSyntax) {
  EXPECT_EQ(portal_trigger(kPanel), "CTRL+SHIFT+l");
  EXPECT_EQ(portal_trigger(KeyCombo{.alt = true, .super = true, .key = "bracketright"}), "ALT+LOGO+bracketright");
  EXPECT_EQ(portal_trigger(KeyCombo{.key = "space"}), "space");
}

TEST(PortalShortcuts, BindsAndRunsTheCallbackOncePerActivation) {
  REQUIRE_PRIVATE_BUS();
  FakePortal portal;
  ASSERT_EQ(portal.line(), "ready");
  auto shortcuts = make_portal_global_shortcuts();
  ASSERT_EQ(shortcuts->unavailable_reason(), "");

  int panel = 0;
  int mute = 0;
  auto grabbed = shortcuts->grab(kPanel, [&] { ++panel; });
  ASSERT_TRUE(grabbed) << grabbed.error();
  auto bound = portal.line();
  ASSERT_TRUE(bound && bound->starts_with("bound /org/freedesktop/portal/desktop/session/")) << bound.value_or("");
  EXPECT_TRUE(bound->ends_with(" CTRL+SHIFT+l CTRL+SHIFT+l")) << *bound;
  // Takes the session path between "bound " (6 characters) and the next space: "bound /s/1 A A"
  // has that space at 10, so 10 - 6 = 4 characters give "/s/1". It is kept to check which session
  // the release closes.
  auto panel_session = bound->substr(6, bound->find(' ', 6) - 6);
  ASSERT_TRUE(shortcuts->grab(kMute, [&] { ++mute; }));
  ASSERT_TRUE(portal.line().value_or("").ends_with(" CTRL+SHIFT+m CTRL+SHIFT+m"));
  // A second grab of a held combination is refused, and the first callback stays in place, as the
  // presses below show.
  EXPECT_EQ(shortcuts->grab(kPanel, [] {}).error(), "The shortcut is already registered");

  portal.tell("activate CTRL+SHIFT+l");
  portal.tell("activate CTRL+SHIFT+l");
  // Another client's signal of the same shape is no press.
  portal.tell("spoof CTRL+SHIFT+l");
  portal.tell("activate CTRL+SHIFT+m");
  // Signals arrive in order: once the last one is in, all earlier ones are.
  ASSERT_TRUE(pump_until([&] { return mute == 1; }));
  // Two real presses and one spoofed signal were sent, so a 3 here would mean the spoofed one was
  // counted.
  EXPECT_EQ(panel, 2);

  shortcuts->release(kPanel);
  EXPECT_EQ(portal.line(), "closed " + panel_session);
  // The released combination is pressed before the one still held. When the second press has
  // arrived, the first would have too, so an unchanged count proves it was dropped rather than
  // late.
  portal.tell("activate CTRL+SHIFT+l");
  portal.tell("activate CTRL+SHIFT+m");
  ASSERT_TRUE(pump_until([&] { return mute == 2; }));
  EXPECT_EQ(panel, 2);
}

TEST(PortalShortcuts, ARefusedBindIsAFailureThatSaysSo) {
  REQUIRE_PRIVATE_BUS();
  struct Case {
    const char* mode;
    const char* error;
  };
  const Case cases[] = {
      {"deny", "The shortcut CTRL+SHIFT+l was declined on this desktop"},
      {"cancel", "The desktop could not bind the shortcut CTRL+SHIFT+l"},
  };
  FakePortal portal;
  ASSERT_EQ(portal.line(), "ready");
  auto shortcuts = make_portal_global_shortcuts();
  // All the cases share one backend, so each refusal must leave it fit for another grab of the
  // same combination.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    portal.tell(c.mode);
    bool pressed = false;
    auto grabbed = shortcuts->grab(kPanel, [&] { pressed = true; });
    ASSERT_FALSE(grabbed);
    EXPECT_EQ(grabbed.error(), c.error);
    auto bound = portal.line();
    ASSERT_TRUE(bound && bound->starts_with("bound "));
    // The session of the refused bind is given back.
    EXPECT_EQ(portal.line(), "closed " + bound->substr(6, bound->find(' ', 6) - 6));
    // A refusal concerns one combination only and must not mark shortcuts as a whole unavailable.
    EXPECT_EQ(shortcuts->unavailable_reason(), "");
  }
  // Once answered, the same combination binds.
  portal.tell("answer");
  EXPECT_TRUE(shortcuts->grab(kPanel, [] {}));
}

TEST(PortalShortcuts, WithoutThePortalShortcutsAreUnavailable) {
  REQUIRE_PRIVATE_BUS();
  {
    // No portal is running yet. The backend made here goes away with the block, so the check
    // further down starts from a fresh one.
    auto shortcuts = make_portal_global_shortcuts();
    EXPECT_EQ(shortcuts->unavailable_reason(),
              "Global shortcuts are not available on this desktop: it offers no global shortcuts portal");
    // The failed grab carries the same text as the reason, so a caller may show either.
    EXPECT_EQ(shortcuts->grab(kPanel, [] {}).error(), shortcuts->unavailable_reason());
  }
  // A portal that lacks the interface is no better.
  FakePortal portal({"--without-shortcuts"});
  ASSERT_EQ(portal.line(), "ready");
  auto shortcuts = make_portal_global_shortcuts();
  EXPECT_EQ(shortcuts->unavailable_reason(),
            "Global shortcuts are not available on this desktop: it offers no global shortcuts portal");
}

TEST(PortalShortcuts, APortalThatStopsAnsweringOrVanishesIsAFailureNotAHang) {
  REQUIRE_PRIVATE_BUS();
  {
    FakePortal portal;
    ASSERT_EQ(portal.line(), "ready");
    // Only the wait for the response is short. The call itself has 5 seconds, so the error below
    // comes from the missing response and not from a slow call.
    auto shortcuts = make_portal_global_shortcuts(PortalTimeouts{.call = 5s, .response = 300ms});
    portal.tell("silent");
    EXPECT_EQ(shortcuts->grab(kPanel, [] {}).error(), "The desktop's shortcut portal did not answer in time");
    // The portal did receive the bind, though it never answered it.
    ASSERT_TRUE(portal.line().value_or("").starts_with("bound "));
    // The unanswered request is withdrawn.
    EXPECT_TRUE(portal.line().value_or("").starts_with("request-closed /org/freedesktop/portal/desktop/request/"));
  }
  {
    // Long enough that only the portal's end can end the wait.
    FakePortal portal;
    ASSERT_EQ(portal.line(), "ready");
    auto shortcuts = make_portal_global_shortcuts(PortalTimeouts{.call = 60s, .response = 60s});
    portal.tell("vanish");
    auto grabbed = shortcuts->grab(kPanel, [] {});
    EXPECT_EQ(grabbed.error(), "Global shortcuts are not available: the desktop's shortcut portal stopped");
    // The portal's end is remembered: the failed grab and the later question give the same text.
    EXPECT_EQ(shortcuts->unavailable_reason(), grabbed.error());
    EXPECT_EQ(portal.child.wait(), 0);
  }
  {
    FakePortal portal;
    ASSERT_EQ(portal.line(), "ready");
    auto shortcuts = make_portal_global_shortcuts();
    ASSERT_TRUE(shortcuts->grab(kPanel, [] {}));
    portal.child.kill(SIGTERM);
    EXPECT_EQ(portal.child.wait(), 0);
    // Here no call is pending when the portal dies, so the loss is learned from the bus, and the
    // main context has to run for that news to arrive.
    ASSERT_TRUE(pump_until([&] { return !shortcuts->unavailable_reason().empty(); }));
    EXPECT_EQ(shortcuts->unavailable_reason(),
              "Global shortcuts are not available: the desktop's shortcut portal stopped");
  }
}

}  // namespace
