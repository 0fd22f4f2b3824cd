#pragma once

#include "bridge/dispatcher.h"
#include "platform/main_window.h"
#include "shell/panel_controller.h"
#include "shell/panel_state.h"

namespace hushwave::shell {

// Detached: an ordinary window that stays open on focus loss. Attached: the floating panel.
void detach(PanelState& panel, platform::MainWindow* window);
void attach(PanelState& panel, platform::MainWindow* window);

// is_window_detached, detach_window, attach_window. `window` is the services' window slot, read at
// each call: the GUI runner fills it once the window exists; it stays null when headless.
void register_window_commands(bridge::Dispatcher& dispatcher, PanelState& panel, platform::MainWindow* const& window);

// plugin:window|start_dragging: the page's drag region hands the pointer to the window manager.
void register_window_plugin(bridge::Dispatcher& dispatcher, PanelController& panel);

}  // namespace hushwave::shell
