#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "platform/main_window.h"
#include "platform/page_service.h"
#include "platform/services.h"

// The Linux host's entry points, free of toolkit headers so the app layer can use them.
namespace hushwave::platform::linux_gtk {

struct GuiOptions {
  std::string dev_url;
  bool automation = false;
  bool show_at_start = false;
  std::string screenshot_path;  // write the panel as PNG once the page has loaded
  bool exit_after_screenshot = false;
  bool console_to_stdout = false;
  // Runs once the window is in `services.window`, before the loop starts.
  std::function<void()> window_ready;
};

std::unique_ptr<EventLoop> make_main_loop();

// Initialises the toolkit; false when there is no display to open.
bool open_display(int* argc, char*** argv);

// The tray icon (null without a session bus) and the global key grabs; after open_display.
std::shared_ptr<Tray> make_tray();
std::shared_ptr<GlobalShortcuts> make_global_shortcuts();

// Creates the window "main" with its web view and puts it in `services.window` for as long as it
// exists, loads the front end and runs the loop until the app quits. Returns the exit code.
int run_gui_host(const WindowSettings& window_settings, const GuiOptions& options, EventLoop& loop, PageService& page,
                 Services& services);

}  // namespace hushwave::platform::linux_gtk
