/*
 * Drives the panel controller with tray clicks, toggles, window events and drags against a fake
 * window, then checks what the window and the shared panel state ended up as. Most of the
 * behaviour sits in one table: each row's steps pass through apply(), which calls the controller
 * or, for detach and attach, functions that change the same state directly. The order of steps
 * matters, because a placement by the host raises a pending flag that the next moved event uses
 * up, and a moved event that finds the flag down counts as the user's and detaches the panel.
 * Separate tests cover dragging, saving the position, the focus-loss switch and a null window.
 */
#include "shell/panel_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_window.h"
#include "shell/window_commands.h"

namespace {

using hushwave::platform::PhysicalPoint;
using hushwave::platform::WindowEvent;
using hushwave::shell::PanelController;
using hushwave::shell::PanelState;
using hushwave::shell::TrayRect;
using hushwave::testing::FakeWindow;

// One thing that happens to the panel. `Settle` is the moved event the toolkit reports after the
// host placed the window; `UserMove` is the user moving it (to `at`) with the window manager.
struct Step {
  enum Kind { TrayClick, ShowItem, Shortcut, FocusLost, Close, Settle, UserMove, Drag, Detach, Attach } kind;
  // Read only for TrayClick and UserMove; the other kinds leave it at (0, 0).
  PhysicalPoint at{};
};

Step click(int x, int y) { return {Step::TrayClick, {x, y}}; }
Step user_move(int x, int y) { return {Step::UserMove, {x, y}}; }
const Step kShow{Step::ShowItem};
const Step kShortcut{Step::Shortcut};
const Step kFocusLost{Step::FocusLost};
const Step kClose{Step::Close};
const Step kSettle{Step::Settle};
const Step kDrag{Step::Drag};
const Step kDetach{Step::Detach};
const Step kAttach{Step::Attach};

struct Outcome {
  bool visible;
  bool detached;
  PhysicalPoint position;
  // True while a placement by the host still waits for its moved event. If the panel is shown
  // again at (465, 11), where it already stands, no such event follows and the flag stays up. The
  // user's next move, to (10, 10), then uses it up and the panel remains attached.
  bool move_pending;
};

void apply(PanelController& panel, PanelState& state, FakeWindow& window, const Step& step) {
  switch (step.kind) {
    case Step::TrayClick:
      // The step's point becomes the corner of a 1 by 1 icon. The panel is centred on the icon and
      // its top touches the icon's lower edge: a click at (640, 10) puts it at (465, 11), and one
      // at (300, 0) at (125, 1).
      panel.tray_clicked(TrayRect{.x = double(step.at.x), .y = double(step.at.y), .width = 1, .height = 1});
      break;
    case Step::ShowItem:
    case Step::Shortcut:
      // With no icon rectangle, the panel reopens at its saved position, or at the screen centre
      // if none was saved yet.
      panel.toggle(std::nullopt);
      break;
    case Step::FocusLost:
      panel.window_event(WindowEvent::FocusLost);
      break;
    case Step::Close:
      panel.window_event(WindowEvent::CloseRequested);
      break;
    case Step::Settle:
      panel.window_event(WindowEvent::Moved);
      break;
    case Step::UserMove:
      // The window must already be at its new place when the event arrives, since the event itself
      // carries no coordinates.
      window.position = step.at;
      panel.window_event(WindowEvent::Moved);
      break;
    case Step::Drag:
      panel.start_drag();
      break;
    case Step::Detach:
      // This goes past the controller, so visibility and position stay as they were; only the
      // attachment and the window's level change.
      hushwave::shell::detach(state, &window);
      break;
    case Step::Attach:
      hushwave::shell::attach(state, &window);
      break;
  }
}

}  // namespace

TEST(PanelController, FollowsTheStateTable) {
  struct Case {
    const char* name;
    // A tray click and the shortcut differ on a detached panel. Both hide it, but the click also
    // re-attaches it, so the next click places it under the icon, while the shortcut leaves it
    // detached and brings it back at (100, 200).
    std::vector<Step> steps;
    Outcome expected;
  };
  // The window starts hidden at (0, 0); the screen centre for it is (465, 250).
  const Case cases[] = {
      {"a tray click shows the panel centred under the icon", {click(640, 10)}, {true, false, {465, 11}, true}},
      {"the host's own placement is not a drag", {click(640, 10), kSettle}, {true, false, {465, 11}, false}},
      {"a second click hides it", {click(640, 10), kSettle, click(640, 10)}, {false, false, {465, 11}, false}},
      {"the shortcut reopens it where it was hidden",
       {click(640, 10), kSettle, click(640, 10), kShortcut},
       {true, false, {465, 11}, true}},
      {"the shortcut before any showing centres it", {kShortcut}, {true, false, {465, 250}, true}},
      {"the show item centres it too", {kShow}, {true, false, {465, 250}, true}},
      {"the show item hides a visible panel", {click(640, 10), kSettle, kShow}, {false, false, {465, 11}, false}},
      {"focus loss hides an attached panel", {click(640, 10), kSettle, kFocusLost}, {false, false, {465, 11}, false}},
      {"a close request hides it", {click(640, 10), kSettle, kClose}, {false, false, {465, 11}, false}},
      {"the user's move detaches it", {click(640, 10), kSettle, user_move(100, 200)}, {true, true, {100, 200}, false}},
      {"a detached panel stays on focus loss",
       {click(640, 10), kSettle, user_move(100, 200), kFocusLost},
       {true, true, {100, 200}, false}},
      {"a tray click re-attaches a detached panel and hides it",
       {click(640, 10), kSettle, user_move(100, 200), click(640, 10)},
       {false, false, {100, 200}, false}},
      {"the next click shows it under the icon again",
       {click(640, 10), kSettle, user_move(100, 200), click(640, 10), click(300, 0)},
       {true, false, {125, 1}, true}},
      {"a detached, hidden panel reopens by shortcut where it was, still detached",
       {click(640, 10), kSettle, user_move(100, 200), kShortcut, kShortcut},
       {true, true, {100, 200}, true}},
      {"a toggle that does not move leaves the flag, so the next move is not counted",
       {click(640, 10), kSettle, click(640, 10), click(640, 10), user_move(10, 10)},
       {true, false, {10, 10}, false}},
      {"dragging the header detaches", {click(640, 10), kSettle, kDrag}, {true, true, {465, 11}, false}},
      {"detach_window leaves visibility alone", {click(640, 10), kSettle, kDetach}, {true, true, {465, 11}, false}},
      {"attach_window leaves visibility alone",
       {click(640, 10), kSettle, kDetach, kAttach, kFocusLost},
       {false, false, {465, 11}, false}},
  };
  for (const auto& c : cases) {
    // Window and state are new for each case, because a saved position or a raised flag from one
    // row would change the next.
    FakeWindow window;
    hushwave::platform::MainWindow* slot = &window;
    PanelState state;
    PanelController panel(state, slot);
    for (const auto& step : c.steps) apply(panel, state, window, step);
    EXPECT_EQ(window.visible, c.expected.visible) << c.name;
    EXPECT_EQ(state.detached.load(), c.expected.detached) << c.name;
    EXPECT_EQ(window.position, c.expected.position) << c.name;
    EXPECT_EQ(state.move_pending.load(), c.expected.move_pending) << c.name;
    // Detached is the normal window level and in the task switcher; attached the floating panel.
    EXPECT_EQ(window.keep_above, !c.expected.detached) << c.name;
    EXPECT_EQ(window.skip_taskbar, !c.expected.detached) << c.name;
  }
}

TEST(PanelController, DragHandsThePointerToTheWindowManager) {
  FakeWindow window;
  hushwave::platform::MainWindow* slot = &window;
  PanelState state;
  PanelController panel(state, slot);
  panel.start_drag();
  EXPECT_EQ(window.drags, 1);
}

TEST(PanelController, HiddenPanelIsSavedBeforeHiding) {
  FakeWindow window;
  hushwave::platform::MainWindow* slot = &window;
  PanelState state;
  PanelController panel(state, slot);
  panel.tray_clicked(TrayRect{.x = 640, .y = 10, .width = 1, .height = 1});
  // No moved event is sent, so a position remembered from the placement would still be (465, 11).
  // Expecting (7, 9) proves that hiding asks the window itself.
  window.position = {7, 9};  // moved by something the host does not hear of
  panel.window_event(WindowEvent::FocusLost);
  // Stops the test here if nothing was saved, because the next line dereferences the value.
  ASSERT_TRUE(state.saved_position().has_value());
  EXPECT_EQ(*state.saved_position(), std::make_pair(7, 9));
}

TEST(PanelController, TestHostsKeepTheirPanelOnFocusLoss) {
  FakeWindow window;
  hushwave::platform::MainWindow* slot = &window;
  PanelState state;
  PanelController panel(state, slot);
  // With the default setting, the same toggle and focus loss would end with the panel hidden, as
  // the table's focus-loss row shows.
  panel.set_hide_on_focus_loss(false);
  panel.toggle(std::nullopt);
  panel.window_event(WindowEvent::FocusLost);
  EXPECT_TRUE(window.visible);
}

TEST(PanelController, WithoutAWindowNothingHappens) {
  hushwave::platform::MainWindow* slot = nullptr;
  PanelState state;
  PanelController panel(state, slot);
  // Each of these three calls has to cope with a null window. None may crash, and none may record
  // a position, as there was no window to read it from.
  panel.tray_clicked(TrayRect{.x = 1, .y = 1, .width = 1, .height = 1});
  panel.window_event(WindowEvent::Moved);
  panel.start_drag();
  EXPECT_FALSE(state.saved_position().has_value());
}
