#pragma once

#include <optional>

#include "platform/main_window.h"
#include "shell/panel_placement.h"
#include "shell/panel_state.h"

namespace hushwave::shell {

// The panel's behaviour: toggling from the tray, its menu, the shortcut and a second launch;
// hiding on focus loss while attached; detaching when the user moves it. Main thread only.
// `window` is the services' window slot, read at each call.
class PanelController {
 public:
  PanelController(PanelState& state, platform::MainWindow* const& window) : state_(state), window_(window) {}

  // Hides a visible panel (its position saved); else shows it under `tray_rect`, or at the saved
  // position, or centred.
  void toggle(std::optional<TrayRect> tray_rect);
  void hide();
  // A left click on the tray icon: re-attaches a detached panel, then toggles under the icon.
  void tray_clicked(const TrayRect& icon);
  void window_event(platform::WindowEvent event);
  // The page's drag region was pressed: the user moves the panel, which detaches it.
  void start_drag();

  // Test hosts share one display and take each other's focus; they keep their panel open.
  void set_hide_on_focus_loss(bool hide) { hide_on_focus_loss_ = hide; }

 private:
  void remember_position();

  PanelState& state_;
  platform::MainWindow* const& window_;
  bool hide_on_focus_loss_ = true;
};

}  // namespace hushwave::shell
