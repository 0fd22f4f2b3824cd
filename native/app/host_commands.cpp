/*
 * Wires the host commands into one dispatcher by calling each module's register function with the
 * parts it needs. Objects with state of their own come from the host state, platform facilities
 * come from the services, and addresses come from the deployment settings.
 */
#include "app/host_commands.h"

#include "app/app_plugin.h"
#include "app/deployment_command.h"
#include "capture/commands.h"
#include "media_session/commands.h"
#include "network/http_plugin.h"
#include "network/stream_relay_command.h"
#include "output/commands.h"
#include "shell/autostart_plugin.h"
#include "shell/global_shortcut_plugin.h"
#include "shell/notification_plugin.h"
#include "shell/opener_plugin.h"
#include "shell/tray_plugin.h"
#include "shell/update_support.h"
#include "shell/updater_plugin.h"
#include "shell/window_commands.h"

namespace hushwave::app {

void register_host_commands(bridge::Dispatcher& dispatcher, platform::EventLoop& loop, platform::Services& services,
                            HostState& state, const DeploymentSettings& settings) {
  capture::register_capture_commands(dispatcher, state.capture);
  output::register_output_commands(dispatcher, state.output);
  shell::register_window_commands(dispatcher, state.panel, services.window);
  shell::register_window_plugin(dispatcher, state.panel_controller);
  shell::register_tray_plugin(dispatcher, services.tray);
  shell::register_global_shortcut_plugin(dispatcher, state.shortcuts);
  shell::register_opener_plugin(dispatcher, services.url_opener.get());
  // The product name is a string_view, so it is turned into an owned string for the plugin.
  shell::register_notification_plugin(dispatcher, services.notifications.get(), std::string(app_config().product_name));
  shell::register_autostart_plugin(dispatcher, services.autostart.get());
  // This and the updater below get the same endpoint, key and install tree, so change them
  // together or the two may disagree about updates.
  shell::register_update_support_command(dispatcher, settings.update_endpoint, settings.update_public_key,
                                         services.install_tree);
  shell::register_updater_plugin(dispatcher, services.http.get(), services.tree_installer.get(),
                                 {.endpoint = settings.update_endpoint,
                                  .public_key = settings.update_public_key,
                                  .current_version = std::string(app_config().version),
                                  .tree = services.install_tree});
  // The handlers keep references to the loop and the restart flag, so the loop and the host state
  // must outlive them.
  register_app_plugin(dispatcher, loop, state.restart_requested);
  // The scope is built from the configuration service address alone; no other deployment address
  // goes into it.
  network::register_http_plugin(dispatcher, services.http.get(), network::HttpScope(settings.config_service_url));
  network::register_stream_relay_command(dispatcher, services.stream_relay.get());
  register_deployment_command(dispatcher, settings);
  // The reader is held by a shared_ptr, but its runner, session and window sources are raw
  // pointers taken from the services, which must therefore outlive it.
  media_session::register_media_session_commands(
      dispatcher, std::make_shared<media_session::MediaReader>(
                      media_session::MediaSources{.adapter_program = settings.media_adapter,
                                                  .runner = services.child_runner.get(),
                                                  .session = services.media_session.get(),
                                                  .windows = services.desktop_windows.get()}));
  media_session::register_media_player_commands(dispatcher, services.media_player.get());
}

}  // namespace hushwave::app
