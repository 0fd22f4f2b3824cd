/*
 * Switches the window between its detached and attached forms and lets the page ask for the
 * switch, query it or start a drag. The shared PanelState holds the current form, and the window's
 * level and taskbar hints are set to match.
 */
#include "shell/window_commands.h"

namespace hushwave::shell {

void detach(PanelState& panel, platform::MainWindow* window) {
  // Recorded before the null check, so the state changes even when there is no window.
  panel.detached = true;
  if (!window) return;
  // Normal window level: no longer above others, and back in the task switcher.
  window->set_keep_above(false);
  window->set_skip_taskbar(false);
}

void attach(PanelState& panel, platform::MainWindow* window) {
  panel.detached = false;
  if (!window) return;
  window->set_keep_above(true);
  window->set_skip_taskbar(true);
}

// `window` is a reference to the pointer and is captured as such, so the pointer variable must
// outlive the commands.
void register_window_commands(bridge::Dispatcher& dispatcher, PanelState& panel, platform::MainWindow* const& window) {
  dispatcher.add_command("is_window_detached",
                         [&panel](const bridge::Args&) { return bridge::Reply::success(panel.detached.load()); });
  dispatcher.add_command("detach_window", [&panel, &window](const bridge::Args&) {
    detach(panel, window);
    return bridge::Reply::success();
  });
  dispatcher.add_command("attach_window", [&panel, &window](const bridge::Args&) {
    attach(panel, window);
    return bridge::Reply::success();
  });
}

void register_window_plugin(bridge::Dispatcher& dispatcher, PanelController& panel) {
  dispatcher.add_plugin_command("window", "start_dragging", [&panel](const bridge::Args&) {
    panel.start_drag();
    return bridge::Reply::success();
  });
}

}  // namespace hushwave::shell
