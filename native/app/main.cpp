#include <iostream>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/headless_invoke.h"
#include "app/host_commands.h"
#include "app/permissions.h"
#include "app/restore_on_termination.h"
#include "bridge/binary_routes.h"
#include "bridge/dispatcher.h"
#include "bridge/echo_route.h"
#include "bridge/embedded_assets.h"
#include "bridge/host_events.h"
#include "bridge/page_server.h"
#include "output/push_route.h"
#include "platform/linux/glib_termination_signals.h"
#include "platform/linux/host_runtime.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/open_file_limit.h"

namespace {

using namespace hushwave;

// Everything the commands need, built the same way for the window and for headless runs. The
// worker pool is joined before the state its commands touch goes.
struct Host {
  std::unique_ptr<platform::EventLoop> loop = platform::linux_gtk::make_main_loop();
  platform::Services services = platform::linux_host::make_linux_services();
  app::HostState state{services};
  bridge::WorkerPool pool;
  bridge::Dispatcher dispatcher{*loop, pool, app::main_window_may_call};
  bridge::HostEvents events{*loop, bridge::host_event_registry()};
  bridge::BinaryRoutes routes{*loop, pool, events};
  // Last, so it stops catching before what its handler touches goes.
  std::unique_ptr<platform::TerminationSignals> signals = platform::linux_glib::make_termination_signals();

  Host() {
    app::register_host_commands(dispatcher, *loop, services, state, app::load_deployment_settings());
    output::register_output_routes(routes, state.output);
    app::restore_on_termination(*signals, state, *loop);
  }
};

constexpr const char* kHelp =
    "usage: hushwave [--show] [--automation] [--screenshot PATH [--exit-after-screenshot]]\n"
    "       hushwave invoke [NAME [JSON-ARGS]] [--for SECONDS]\n"
    "       hushwave --version\n";

int run_invoke(const std::vector<std::string>& words) {
  auto parsed = app::parse_invoke_options(words);
  if (!parsed) {
    std::cerr << parsed.error() << '\n';
    return 2;
  }
  Host host;
  return app::run_headless_invoke(*parsed, host.dispatcher, *host.loop, *host.services.standard_input, std::cout,
                                  std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto raised = platform::linux_host::raise_open_file_limit(); !raised)
    std::cerr << "[host] " << raised.error() << '\n';
  const app::AppConfig& config = app::app_config();
  std::vector<std::string> words(argv + 1, argv + argc);
  if (!words.empty() && words[0] == "invoke") return run_invoke({words.begin() + 1, words.end()});

  platform::linux_gtk::GuiOptions options;
  options.dev_url = app::load_deployment_settings().dev_url;
  options.console_to_stdout = std::getenv("HUSHWAVE_WEB_CONSOLE") != nullptr;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    if (w == "--version") {
      std::cout << config.product_name << ' ' << config.version << '\n';
      return 0;
    } else if (w == "--help" || w == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (w == "--automation") {
      options.automation = true;
    } else if (w == "--show") {
      options.show_at_start = true;
    } else if (w == "--screenshot" && i + 1 < words.size()) {
      options.screenshot_path = words[++i];
    } else if (w == "--exit-after-screenshot") {
      options.exit_after_screenshot = true;
    } else {
      std::cerr << "hushwave: unknown option " << w << '\n' << kHelp;
      return 2;
    }
  }

  if (!platform::linux_gtk::open_display(&argc, &argv)) {
    std::cerr << "hushwave: no graphical session (cannot open a display). Set DISPLAY or WAYLAND_DISPLAY, "
                 "or use `hushwave invoke` for headless commands.\n";
    return 1;
  }
  Host host;
  if (options.automation) bridge::register_echo_route(host.routes);
  bridge::PageServer page(*host.loop, host.dispatcher, embedded::bundle(), host.routes, host.events,
                          host.services.byte_streams);
  return platform::linux_gtk::run_gui_host(config.main_window, options, *host.loop, page, host.services);
}
