#include "app/host_commands.h"

#include "app/app_plugin.h"
#include "app/deployment_command.h"
#include "capture/commands.h"
#include "network/http_plugin.h"
#include "network/stream_relay_command.h"
#include "output/commands.h"
#include "shell/opener_plugin.h"
#include "shell/window_commands.h"

namespace hushwave::app {

void register_host_commands(bridge::Dispatcher& dispatcher, platform::EventLoop& loop, platform::Services& services,
                            HostState& state, const DeploymentSettings& settings) {
  capture::register_capture_commands(dispatcher, state.capture);
  output::register_output_commands(dispatcher, state.output);
  shell::register_window_commands(dispatcher, state.panel, services.window);
  shell::register_opener_plugin(dispatcher, services.url_opener.get());
  register_app_plugin(dispatcher, loop);
  network::register_http_plugin(dispatcher, services.http.get(), network::HttpScope(settings.config_service_url));
  network::register_stream_relay_command(dispatcher, services.stream_relay.get());
  register_deployment_command(dispatcher, settings);
}

}  // namespace hushwave::app
