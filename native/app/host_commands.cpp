#include "app/host_commands.h"

#include "app/app_plugin.h"
#include "shell/window_commands.h"

namespace hushwave::app {

void register_host_commands(bridge::Dispatcher& dispatcher, HostContext& context) {
  shell::register_window_commands(dispatcher, context.panel, context.window);
  register_app_plugin(dispatcher, context.loop);
}

}  // namespace hushwave::app
