/*
 * Bridges three page commands to the platform's launch-at-login entry, with each handler on the
 * worker pool. The backend pointer is captured at registration, so a null one makes all three
 * commands answer with the same failure, and a non-null one must stay valid as long as the
 * handlers can run.
 */
#include "shell/autostart_plugin.h"

namespace hushwave::shell {
namespace {

using bridge::Reply;

constexpr const char* kNoBackend = "Launch at login is not available in this build";

Reply answer(const Status& status) { return status ? Reply::success() : Reply::failure(status.error()); }

}  // namespace

void register_autostart_plugin(bridge::Dispatcher& dispatcher, platform::Autostart* autostart) {
  // The entry is a file: its reads and writes stay off the main loop.
  dispatcher.add_plugin_command(
      "autostart", "enable",
      [autostart](const bridge::Args&) { return autostart ? answer(autostart->enable()) : Reply::failure(kNoBackend); },
      bridge::RunOn::Worker);
  dispatcher.add_plugin_command(
      "autostart", "disable",
      [autostart](const bridge::Args&) {
        return autostart ? answer(autostart->disable()) : Reply::failure(kNoBackend);
      },
      bridge::RunOn::Worker);
  dispatcher.add_plugin_command(
      "autostart", "is_enabled",
      [autostart](const bridge::Args&) {
        if (!autostart) return Reply::failure(kNoBackend);
        auto enabled = autostart->is_enabled();
        // A query that fails is answered as a failure, not as false, so the page can tell "off"
        // from "unknown".
        return enabled ? Reply::success(*enabled) : Reply::failure(enabled.error());
      },
      bridge::RunOn::Worker);
}

}  // namespace hushwave::shell
