#include <iostream>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/headless_invoke.h"
#include "app/host_commands.h"
#include "app/permissions.h"
#include "bridge/dispatcher.h"
#include "bridge/embedded_assets.h"
#include "platform/linux/host_runtime.h"
#include "platform/linux/network.h"

namespace {

using namespace hushwave;

// The network backends live as long as the context that points at them.
struct Network {
  std::unique_ptr<platform::HttpClient> http = platform::linux_soup::make_http_client();
  std::unique_ptr<platform::StreamRelay> relay = platform::linux_soup::make_stream_relay();

  void attach(app::HostContext& context) const {
    context.http_client = http.get();
    context.stream_relay = relay.get();
    context.config_service_url = app::load_deployment_settings().config_service_url;
  }
};

// Everything the commands need, built the same way for the window and for headless runs.
struct Host {
  std::unique_ptr<platform::EventLoop> loop = platform::linux_gtk::make_main_loop();
  bridge::WorkerPool pool;
  bridge::Dispatcher dispatcher{*loop, pool, app::main_window_may_call};
  app::HostContext context{*loop};
  Network network;

  Host() { network.attach(context); }
  void register_commands() { app::register_host_commands(dispatcher, context); }
};

constexpr const char* kHelp =
    "usage: hushwave [--show] [--automation] [--screenshot PATH [--exit-after-screenshot]]\n"
    "       hushwave invoke [NAME [JSON-ARGS]] [--for SECONDS]\n"
    "       hushwave --version\n";

int run_invoke(const std::vector<std::string>& words) {
  auto parsed = app::parse_invoke_options(words);
  if (auto* usage = std::get_if<std::string>(&parsed)) {
    std::cerr << *usage << '\n';
    return 2;
  }
  Host host;
  host.register_commands();
  return app::run_headless_invoke(std::get<app::InvokeOptions>(parsed), host.dispatcher, *host.loop, std::cin,
                                  std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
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
  return platform::linux_gtk::run_gui_host(config, options, *host.loop, host.dispatcher, embedded::bundle(),
                                           [&](platform::MainWindow& window) {
                                             host.context.window = &window;
                                             host.register_commands();
                                           });
}
