/*
 * Registers handlers that answer identity queries from the shared configuration and end the event
 * loop on request. The exit and restart handlers keep references to the loop and the restart flag,
 * so both must outlive them.
 */
#include "app/app_plugin.h"

#include "app/app_config.h"

namespace hushwave::app {

void register_app_plugin(bridge::Dispatcher& dispatcher, platform::EventLoop& loop,
                         std::atomic<bool>& restart_requested) {
  const AppConfig& config = app_config();
  dispatcher.add_plugin_command("app", "version",
                                [&config](const bridge::Args&) { return bridge::Reply::success(config.version); });
  dispatcher.add_plugin_command("app", "name",
                                [&config](const bridge::Args&) { return bridge::Reply::success(config.product_name); });
  dispatcher.add_plugin_command("app", "identifier",
                                [&config](const bridge::Args&) { return bridge::Reply::success(config.identifier); });
  dispatcher.add_plugin_command("process", "exit", [&loop](const bridge::Args& args) {
    auto code = args.optional<std::int64_t>("code").value_or(0);
    // Checked at full 64-bit width before the cast to int; 256, for one, would reach a POSIX
    // parent as 0.
    if (code < 0 || code > 255) return bridge::Reply::failure("Exit code must be between 0 and 255");
    // Answer first; the loop ends once the reply is out.
    loop.post([&loop, code] { loop.quit(static_cast<int>(code)); });
    return bridge::Reply::success();
  });
  dispatcher.add_plugin_command("process", "restart", [&loop, &restart_requested](const bridge::Args&) {
    // Set before the quit is posted, so whoever sees the loop end finds it true.
    restart_requested = true;
    loop.post([&loop] { loop.quit(0); });
    return bridge::Reply::success();
  });
}

}  // namespace hushwave::app
