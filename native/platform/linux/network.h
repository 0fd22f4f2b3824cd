#pragma once

#include <memory>

#include "platform/http_client.h"
#include "platform/stream_relay.h"

// The Linux network backends (libsoup 3), free of toolkit headers. Both run on the GLib default
// main context: GTK's loop in the app, a GMainLoop under `invoke`.
namespace hushwave::platform::linux_soup {

std::unique_ptr<HttpClient> make_http_client();
std::unique_ptr<StreamRelay> make_stream_relay(RelayLimits limits = {});

}  // namespace hushwave::platform::linux_soup
