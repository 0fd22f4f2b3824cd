/*
 * Registers the command that starts the stream relay under this program's routing and address
 * rules and replies with the base address, built from the port and token that start returned.
 */
#include "network/stream_relay_command.h"

#include "network/stream_relay_rules.h"

namespace hushwave::network {

void register_stream_relay_command(bridge::Dispatcher& dispatcher, platform::StreamRelay* relay) {
  dispatcher.add_command("get_stream_relay", [relay](const bridge::Args&) {
    if (!relay) return bridge::Reply::failure("The stream relay is not available in this build");
    auto listening = relay->start(relay_rules());
    if (!listening) return bridge::Reply::failure("The stream relay could not start: " + listening.error());
    return bridge::Reply::success(Json{{"baseUrl", relay_base_url(listening->port, listening->token)}});
  });
}

}  // namespace hushwave::network
