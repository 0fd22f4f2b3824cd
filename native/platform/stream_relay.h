#pragma once

#include <string>

namespace hushwave::platform {

// The loopback relay that hands remote streams to the web view with a CORS header (URL shape
// in bridge/stream_relay_rules.h).
class StreamRelay {
 public:
  struct Started {
    std::string base_url;  // append the percent-encoded upstream address
    std::string error;     // set when the relay could not listen
  };

  virtual ~StreamRelay() = default;
  // Listens on first use; later calls answer the same address. Call on the main loop's thread.
  virtual Started start() = 0;
};

}  // namespace hushwave::platform
