/*
 * Limits fetches to one origin, taken from the configuration service address. The constructor
 * stores either a parsed origin or the reason there is none, and check relies on exactly one of
 * them being set.
 */
#include "network/http_scope.h"

namespace hushwave::network {
namespace {

bool is_loopback_literal(const std::string& host) { return host == "127.0.0.1" || host == "[::1]"; }

}  // namespace

HttpScope::HttpScope(std::string_view config_service_url) {
  if (config_service_url.empty()) {
    unusable_ = "Manifest refresh is disabled: no configuration service address is set";
    return;
  }
  auto url = parse_url(config_service_url);
  bool usable =
      url && !url->userinfo && (url->scheme == "https" || (url->scheme == "http" && is_loopback_literal(url->host)));
  if (!usable) {
    unusable_ = "The configuration service address is not an HTTPS address; every http fetch is refused";
    return;
  }
  origin_ = std::move(url);
}

Vetted HttpScope::check(std::string_view text) const {
  if (!origin_) return fail(unusable_);
  std::string allowed_origin = origin_->scheme + "://" + origin_->host;
  if (origin_->port) allowed_origin.append(":").append(std::to_string(*origin_->port));
  auto refused = [&]() -> Vetted {
    return fail("The http plug-in may only fetch " + allowed_origin + "/…, not " + std::string(text));
  };
  auto url = parse_url(text);
  if (!url || url->userinfo) return refused();
  if (url->scheme != origin_->scheme || url->host != origin_->host ||
      url->effective_port() != origin_->effective_port()) {
    return refused();
  }
  return url->serialize();
}

}  // namespace hushwave::network
