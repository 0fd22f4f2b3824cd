#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "network/url.h"
#include "platform/stream_relay.h"

namespace hushwave::network {

// The loopback stream relay's request shape:
//   GET http://127.0.0.1:PORT/TOKEN/stream?url=<percent-encoded http(s) address>
// TOKEN is the per-run secret; nothing but this one path and method is served.

std::string relay_base_url(int port, std::string_view token);

// Only http and https upstreams (first address and every redirect target).
Vetted vet_relay_upstream(std::string_view url);

// `path` and `query` are as received (percent-encoded); `query` is nullopt when absent.
platform::RelayRoute route_relay_request(std::string_view method, std::string_view path,
                                         std::optional<std::string_view> query, std::string_view token);

// Equal texts, compared in time independent of where they differ.
bool same_secret(std::string_view a, std::string_view b);

// The rules above, as the platform relay takes them.
platform::RelayRules relay_rules();

}  // namespace hushwave::network
