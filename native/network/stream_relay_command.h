#pragma once

#include "bridge/dispatcher.h"
#include "platform/stream_relay.h"

namespace hushwave::network {

// get_stream_relay → {baseUrl}: the front end plays baseUrl + encodeURIComponent(streamUrl).
// Starts the relay on first call. `relay` may be null (no network backend on this platform).
void register_stream_relay_command(bridge::Dispatcher& dispatcher, platform::StreamRelay* relay);

}  // namespace hushwave::network
