/*
 * Shows, hides and places the panel in answer to the tray, window events and drags. Two flags in
 * the shared state steer it: `detached` rules out placement under the tray and hiding on focus
 * loss, and `move_pending` marks a move made here, so that the next moved event is not taken for a
 * drag.
 */
#include "shell/panel_controller.h"

#include "shell/window_commands.h"

namespace hushwave::shell {

void PanelController::remember_position() {
  if (!window_) return;
  // If the window cannot report its position, the one saved earlier stays.
  if (auto position = window_->outer_position()) state_.save_position(position->x, position->y);
}

void PanelController::hide() {
  remember_position();
  if (window_) window_->hide();
}

void PanelController::toggle(std::optional<TrayRect> tray_rect) {
  platform::MainWindow* window = window_;
  if (!window) return;
  if (window->is_visible()) {
    hide();
    return;
  }
  if (state_.detached) tray_rect.reset();
  // The moved event our own placement causes is not the user's drag.
  state_.move_pending = true;
  if (!tray_rect) {
    if (auto saved = state_.saved_position()) {
      window->move_to({saved->first, saved->second});
    } else {
      window->center();
    }
  } else {
    std::optional<double> width;
    if (auto size = window->outer_size()) width = size->width;
    window->move_to(position_under_tray(*tray_rect, window->scale_factor(), width));
  }
  window->show();
}

void PanelController::tray_clicked(const TrayRect& icon) {
  // Has to come before `toggle`, which drops the icon's rectangle while `detached` is set.
  if (state_.detached) attach(state_, window_);
  toggle(icon);
}

void PanelController::window_event(platform::WindowEvent event) {
  switch (event) {
    case platform::WindowEvent::Moved:
      // The exchange clears the flag, so it absorbs one event only; the next move of an attached
      // panel detaches it.
      if (state_.move_pending.exchange(false)) return;
      if (state_.detached) return;
      detach(state_, window_);
      return;
    case platform::WindowEvent::CloseRequested:
      hide();
      return;
    case platform::WindowEvent::FocusLost:
      if (!state_.detached && hide_on_focus_loss_) hide();
      return;
  }
}

void PanelController::start_drag() {
  if (!window_) return;
  window_->begin_move_drag();
  if (!state_.detached) detach(state_, window_);
}

}  // namespace hushwave::shell
