#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/url.h"

namespace hushwave::bridge {

// The loopback stream relay's request shape:
//   GET http://127.0.0.1:PORT/TOKEN/stream?url=<percent-encoded http(s) address>
// TOKEN is the per-run secret; nothing but this one path and method is served.

std::string relay_base_url(int port, std::string_view token);

// Only http and https upstreams (first address and every redirect target).
Vetted vet_relay_upstream(std::string_view url);

struct RelayRoute {
  int status = 0;        // 0: relay `upstream`; otherwise answer with this status and `text`
  std::string upstream;  // normalised, vetted
  std::string text;
};

// `path` and `query` are as received (percent-encoded); `query` is nullopt when absent.
RelayRoute route_relay_request(std::string_view method, std::string_view path, std::optional<std::string_view> query,
                               std::string_view token);

// Equal texts, compared in time independent of where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace hushwave::bridge
