#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/url_vetter.h"

namespace hushwave::platform {

// Where one request to the relay goes.
struct RelayRoute {
  int status = 0;        // 0: relay `upstream`; otherwise answer with this status and `text`
  std::string upstream;  // normalised, vetted
  std::string text;
};

// Whether the relay may connect to `address` (4 or 16 bytes, network order), resolved for any hop
// of a stream first asked for at `station`.
using AddressVetter = std::function<Status(std::string_view station, std::span<const std::uint8_t> address)>;

// The relay's rules, owned by the layer above. `route` gets each request as received
// (percent-encoded; `query` nullopt when absent) with the relay's per-run secret token.
struct RelayRules {
  std::function<RelayRoute(std::string_view method, std::string_view path, std::optional<std::string_view> query,
                           std::string_view token)>
      route;
  UrlVetter vet_redirect;     // every redirect target of an upstream
  AddressVetter vet_address;  // every address connected to, first hop and redirects
};

// What one client may hold of the relay: connections at once, and how long a connection may stay
// before its response starts (a slow or silent client); a response in progress is never cut.
struct RelayLimits {
  int max_connections = 64;
  std::chrono::milliseconds idle_timeout{15000};
};

// The loopback relay that hands remote streams to the web view with a CORS header.
class StreamRelay {
 public:
  struct Listening {
    int port = 0;       // on 127.0.0.1
    std::string token;  // the per-run secret the rules check
  };

  virtual ~StreamRelay() = default;
  // Listens on first use; later calls answer the same port and token (and keep the first rules).
  // Call on the main loop's thread.
  virtual Result<Listening> start(RelayRules rules) = 0;
};

}  // namespace hushwave::platform
