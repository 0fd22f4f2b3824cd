#include "platform/linux/gtk_main_window.h"

#include <string>

namespace hushwave::platform::linux_gtk {

GtkMainWindow::GtkMainWindow(const WindowSettings& config, GtkWidget* content)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_widget_set_size_request(window_, config.width, config.height);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  if (config.all_workspaces) gtk_window_stick(window);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
    gtk_widget_set_visual(window_, rgba);
  }
  // Closing hides: the process lives on in the tray.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     gtk_widget_hide(w);
                     return TRUE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window_), content);
  gtk_widget_show(content);
  if (config.visible_at_start) show();
}

GtkMainWindow::~GtkMainWindow() {
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void GtkMainWindow::show() {
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkMainWindow::hide() { gtk_widget_hide(window_); }

bool GtkMainWindow::is_visible() const { return gtk_widget_get_visible(window_); }

void GtkMainWindow::set_keep_above(bool on) { gtk_window_set_keep_above(GTK_WINDOW(window_), on); }

void GtkMainWindow::set_skip_taskbar(bool on) {
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), on);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), on);
}

}  // namespace hushwave::platform::linux_gtk
