#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "network/url.h"

namespace hushwave::network {

// Where the http plug-in may go: HTTPS on the configuration service's host and port, any path.
// Plain http is allowed only when the service address itself is a loopback IP literal (the
// test override). An empty service address disables every fetch.
class HttpScope {
 public:
  explicit HttpScope(std::string_view config_service_url);

  Vetted check(std::string_view url) const;

 private:
  std::optional<Url> origin_;
  std::string unusable_;  // why nothing is allowed, when origin_ is empty
};

}  // namespace hushwave::network
