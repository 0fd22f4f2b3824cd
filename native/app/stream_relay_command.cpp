/*
 * Gives the page the stream relay's base URL, starting the relay when asked; a null relay or a
 * failed start becomes a failure reply.
 */
#include "app/stream_relay_command.h"

namespace hushwave::app {

void register_stream_relay_command(bridge::Dispatcher& dispatcher, platform::StreamRelay* relay) {
  // Captures the raw pointer, so the relay must outlive the dispatcher's use of this command.
  dispatcher.add_command("get_stream_relay", [relay](const bridge::Args&) {
    if (!relay) return bridge::Reply::failure("The stream relay is not available in this build");
    auto started = relay->start();
    if (!started.error.empty()) return bridge::Reply::failure("The stream relay could not start: " + started.error);
    return bridge::Reply::success(Json{{"baseUrl", started.base_url}});
  });
}

}  // namespace hushwave::app
