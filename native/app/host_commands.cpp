#include "app/host_commands.h"

#include "app/app_plugin.h"
#include "app/deployment_command.h"
#include "app/http_plugin.h"
#include "app/stream_relay_command.h"
#include "capture/commands.h"
#include "output/commands.h"
#include "shell/window_commands.h"

namespace hushwave::app {

void register_host_commands(bridge::Dispatcher& dispatcher, HostContext& context) {
  capture::register_capture_commands(dispatcher, context.capture);
  output::register_output_commands(dispatcher, context.output);
  shell::register_window_commands(dispatcher, context.panel, context.window);
  register_app_plugin(dispatcher, context.loop);
  register_http_plugin(dispatcher, context.http_client, HttpScope(context.config_service_url));
  register_stream_relay_command(dispatcher, context.stream_relay);
  register_deployment_command(dispatcher, load_deployment_settings());
}

}  // namespace hushwave::app
