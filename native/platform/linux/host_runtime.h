#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app_config.h"
#include "bridge/assets.h"
#include "bridge/dispatcher.h"
#include "platform/event_loop.h"
#include "platform/main_window.h"

// The Linux host's entry points, free of toolkit headers so the app layer can use them.
namespace hushwave::platform::linux_gtk {

struct GuiOptions {
  std::string dev_url;
  bool automation = false;
  bool show_at_start = false;
  std::string screenshot_path;  // write the panel as PNG once the page has loaded
  bool exit_after_screenshot = false;
  bool console_to_stdout = false;
};

std::unique_ptr<EventLoop> make_main_loop();

// Initialises the toolkit; false when there is no display to open.
bool open_display(int* argc, char*** argv);

// Creates the window "main" with its web view, lets `setup` register what needs the window,
// loads the front end and runs the loop until the app quits. Returns the exit code.
int run_gui_host(const app::AppConfig& config, const GuiOptions& options, EventLoop& loop,
                 bridge::Dispatcher& dispatcher, bridge::AssetBundle assets,
                 const std::function<void(MainWindow&)>& setup);

}  // namespace hushwave::platform::linux_gtk
