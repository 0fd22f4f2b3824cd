#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "platform/main_window.h"

namespace hushwave::platform::linux_gtk {

// The window "main": undecorated, fixed size, above others, out of the taskbar, on every
// workspace, with an RGBA visual so the panel can round its corners.
class GtkMainWindow final : public MainWindow {
 public:
  GtkMainWindow(const WindowSettings& settings, GtkWidget* content);
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

  void show() override;
  void hide() override;
  bool is_visible() const override;
  void set_keep_above(bool on) override;
  void set_skip_taskbar(bool on) override;
  std::optional<PhysicalPoint> outer_position() const override;
  std::optional<PhysicalSize> outer_size() const override;
  std::optional<double> scale_factor() const override;
  void move_to(PhysicalPoint point) override;
  void center() override;
  void begin_move_drag() override;
  void set_event_handler(std::function<void(WindowEvent)> handler) override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean check_focus(gpointer self);
  void report(WindowEvent event);

  GtkWidget* window_;
  std::function<void(WindowEvent)> handler_;
  // Where the last configure put the shown window (logical), to tell a move from a resize or a map.
  std::optional<std::pair<int, int>> last_position_;
  unsigned focus_check_ = 0;  // the pending look at whether a focus loss stayed
};

}  // namespace hushwave::platform::linux_gtk
