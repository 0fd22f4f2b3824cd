/*
 * Assembles the Linux desktop host: the main loop, the tray, the shortcut backend that suits the
 * display server, and the run of the main window. The display has to be opened first, because
 * choosing the shortcuts reads the default display. The GUI run builds the web view, then the
 * window around it, publishes the window to the services, loads the page and blocks in the loop
 * until something quits it.
 */
#include "platform/linux/host_runtime.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <iostream>

#include "platform/linux/glib_event_loop.h"
#include "platform/linux/gtk_main_window.h"
#include "platform/linux/portal_global_shortcuts.h"
#include "platform/linux/sni_tray.h"
#include "platform/linux/tray_icon_art.h"
#include "platform/linux/web_view.h"
#include "platform/linux/x11_global_shortcuts.h"

namespace hushwave::platform::linux_gtk {

std::unique_ptr<EventLoop> make_main_loop() { return std::make_unique<linux_glib::GlibEventLoop>(); }

bool open_display(int* argc, char*** argv) { return gtk_init_check(argc, argv); }

std::shared_ptr<Tray> make_tray() { return linux_gio::make_status_notifier_tray(paint_default_tray_icon()); }

// With no default display the test fails as well, and the X11 backend is chosen.
std::shared_ptr<GlobalShortcuts> make_global_shortcuts() {
  // A Wayland client cannot grab keys; the desktop's portal binds them for it, where it has one.
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_WAYLAND_DISPLAY(display)) {
    return linux_gio::make_portal_global_shortcuts();
  }
  return make_x11_global_shortcuts();
}

int run_gui_host(const WindowSettings& window_settings, const GuiOptions& options, EventLoop& loop, PageService& page,
                 Services& services) {
  std::string data_dir = std::string(g_get_user_data_dir()) + "/hushwave";
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/hushwave";
  g_mkdir_with_parents(data_dir.c_str(), 0700);

  WebView view({data_dir, cache_dir, options.dev_url, options.automation, options.console_to_stdout}, page);
  GtkMainWindow window(window_settings, view.widget());
  // Declared after the window, so it is destroyed first: services.window is null before the window
  // itself goes away.
  struct WindowSlot {
    Services& services;
    ~WindowSlot() { services.window = nullptr; }
  } slot{services};
  services.window = &window;
  if (options.window_ready) options.window_ready();
  view.load_front_end();
  if (options.show_at_start) window.show();

  // The nested callbacks capture locals by reference, which holds because this function stays in
  // loop.run() while they run.
  if (!options.screenshot_path.empty()) {
    view.when_loaded([&] {
      // Give the page's own start-up a moment to render before the picture is taken.
      loop.post_after(std::chrono::milliseconds(1500), [&] {
        view.snapshot_png(options.screenshot_path, [&](const std::string& error) {
          if (error.empty()) {
            std::cout << "screenshot: " << options.screenshot_path << std::endl;
          } else {
            std::cerr << "screenshot failed: " << error << std::endl;
          }
          // A written picture ends the run with 0, a failed one with 1.
          if (options.exit_after_screenshot) loop.quit(error.empty() ? 0 : 1);
        });
      });
    });
  }
  return loop.run();
}

}  // namespace hushwave::platform::linux_gtk
