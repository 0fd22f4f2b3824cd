/*
 * Wraps a GTK toplevel window and reports closing, lost focus and moves to one handler. The
 * constructor applies the settings, connects the GTK signals with `this` as their data and puts
 * the content in; events that come before a handler is set are dropped. Positions and sizes cross
 * this interface in physical pixels while GTK works in logical ones, so the getters multiply by
 * the scale factor and move_to() divides by it.
 */
#include "platform/linux/gtk_main_window.h"

#include <cmath>
#include <string>

namespace hushwave::platform::linux_gtk {

GtkMainWindow::GtkMainWindow(const WindowSettings& config, GtkWidget* content)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  // GTK holds its own reference to a toplevel; this extra one keeps window_ valid until the
  // destructor, even if GTK destroys the window earlier.
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // A window that can't be resized takes its size from this request rather than from the default
  // size; for a resizable one it is the minimum.
  gtk_widget_set_size_request(window_, config.width, config.height);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  if (config.all_workspaces) gtk_window_stick(window);
  // The visual is fixed once the window is realized, so it is chosen before anything shows it.
  // Without an RGBA visual the window stays opaque.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
    gtk_widget_set_visual(window_, rgba);
    // The toolkit paints no background of its own, so the page's transparent corners show through.
    gtk_widget_set_app_paintable(window_, TRUE);
  }
  // Closing hides (the handler decides how): the process lives on in the tray.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap), this);
  gtk_container_add(GTK_CONTAINER(window_), content);
  gtk_widget_show(content);
  if (config.visible_at_start) show();
}

// The idle check and the signal handlers carry `this`, so both go first: destroying the window
// unmaps it, which would otherwise call back into a half-destroyed object.
GtkMainWindow::~GtkMainWindow() {
  if (focus_check_) g_source_remove(focus_check_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void GtkMainWindow::report(WindowEvent event) {
  if (handler_) handler_(event);
}

gboolean GtkMainWindow::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (window->handler_) {
    window->report(WindowEvent::CloseRequested);
  } else {
    gtk_widget_hide(widget);
  }
  // TRUE stops GTK's default answer to a close, which is to destroy the window.
  return TRUE;
}

gboolean GtkMainWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  // Focus may pass through a transient loss (a keyboard grab ending, pointer-root focus) and
  // come straight back; only a loss that is still there once the events are handled counts.
  if (window->focus_check_ == 0) window->focus_check_ = g_idle_add(check_focus, window);
  return FALSE;
}

gboolean GtkMainWindow::check_focus(gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  // Cleared first because this source ends on return: the destructor must not remove a dead id,
  // and a later loss must be able to queue a new check.
  window->focus_check_ = 0;
  // Hiding the window also takes its focus, and that is not reported as a loss.
  if (gtk_widget_get_visible(window->window_) && !gtk_window_is_active(GTK_WINDOW(window->window_))) {
    window->report(WindowEvent::FocusLost);
  }
  return G_SOURCE_REMOVE;
}

gboolean GtkMainWindow::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (!gtk_widget_get_visible(widget)) return FALSE;
  std::pair<int, int> position{event->x, event->y};
  // The first position after showing is where the window was put, not a move.
  bool moved = window->last_position_ && *window->last_position_ != position;
  // For example, a first configure at (100, 80) is only stored, a resize at the same spot changes
  // nothing, and one at (120, 80) reports a move.
  window->last_position_ = position;
  if (moved) window->report(WindowEvent::Moved);
  return FALSE;
}

gboolean GtkMainWindow::on_unmap(GtkWidget*, GdkEvent*, gpointer self) {
  // Forgets the position so that the next showing starts afresh and its placement isn't taken for
  // a move.
  static_cast<GtkMainWindow*>(self)->last_position_.reset();
  return FALSE;
}

void GtkMainWindow::show() {
  gtk_widget_show(window_);
  // Raises the window and asks for focus even when it was already visible.
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkMainWindow::hide() { gtk_widget_hide(window_); }

bool GtkMainWindow::is_visible() const { return gtk_widget_get_visible(window_); }

void GtkMainWindow::set_keep_above(bool on) { gtk_window_set_keep_above(GTK_WINDOW(window_), on); }

void GtkMainWindow::set_skip_taskbar(bool on) {
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), on);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), on);
}

std::optional<double> GtkMainWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

std::optional<PhysicalPoint> GtkMainWindow::outer_position() const {
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  const int scale = gtk_widget_get_scale_factor(window_);
  return PhysicalPoint{x * scale, y * scale};
}

std::optional<PhysicalSize> GtkMainWindow::outer_size() const {
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  // No usable size is reported as absent rather than as zero.
  if (width <= 0 || height <= 0) return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(window_);
  return PhysicalSize{width * scale, height * scale};
}

void GtkMainWindow::move_to(PhysicalPoint point) {
  // GTK places in logical units; a position between two logical units rounds down.
  const double scale = gtk_widget_get_scale_factor(window_);
  // The scale is a double so the fraction survives until floor: at scale 2, x = 201 gives 100, and
  // x = -3 gives -2 where a plain cast would give -1.
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::floor(point.x / scale)),
                  static_cast<int>(std::floor(point.y / scale)));
}

void GtkMainWindow::center() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* own = gtk_widget_get_window(window_);
  // A window not yet realized has no GdkWindow, so the primary monitor stands in, then the first
  // one; with no monitor the window stays where it is.
  GdkMonitor* monitor = own ? gdk_display_get_monitor_at_window(display, own) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  // All logical units, so no scaling: a 400 wide window in a 1920 wide area starting at 0 lands at
  // x = 760. The area's origin matters on a second monitor.
  gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void GtkMainWindow::begin_move_drag() {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Hands the drag to the window manager from the pointer's current root position, as if the
  // primary button had been pressed there.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

void GtkMainWindow::set_event_handler(std::function<void(WindowEvent)> handler) { handler_ = std::move(handler); }

}  // namespace hushwave::platform::linux_gtk
