#pragma once

#include <gtk/gtk.h>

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

 private:
  GtkWidget* window_;
};

}  // namespace hushwave::platform::linux_gtk
