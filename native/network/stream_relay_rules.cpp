/*
 * Holds the decisions of the loopback stream relay as functions without state. route_relay_request
 * checks token, path and method, extracts the upstream address from the query and passes it
 * through vet_relay_upstream. relay_rules bundles these with the check on resolved addresses.
 */
#include "network/stream_relay_rules.h"

#include "network/address_rules.h"

namespace hushwave::network {

std::string relay_base_url(int port, std::string_view token) {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + std::string(token) + "/stream?url=";
}

Vetted vet_relay_upstream(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return fail("Not a valid http or https address");
  if (url->scheme != "http" && url->scheme != "https") {
    return fail("Only http and https streams can be relayed, not " + url->scheme + ":");
  }
  return url->serialize();
}

// Differences are gathered over the whole length instead of returning at the first one; an early
// exit would reveal how many leading characters match. Only the length can end it early.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

platform::RelayRoute route_relay_request(std::string_view method, std::string_view path,
                                         std::optional<std::string_view> query, std::string_view token) {
  // The token is checked first so that nothing about the relay shows without it.
  constexpr std::string_view kSuffix = "/stream";
  // The size test must precede the substr calls, which would throw on a short path. With token
  // "abc" the path has to be "/abc/stream", 1 + 3 + 7 = 11 characters.
  if (token.empty() || path.size() != 1 + token.size() + kSuffix.size() || path.front() != '/' ||
      !same_secret(path.substr(1, token.size()), token) || path.substr(1 + token.size()) != kSuffix) {
    return {404, {}, "Not found"};
  }
  if (method != "GET") return {405, {}, "Only GET is relayed"};

  std::optional<std::string> url;
  std::size_t start = 0;
  std::string_view q = query.value_or(std::string_view());
  while (query && start <= q.size()) {
    auto end = q.find('&', start);
    auto pair = q.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == "url") {
      if (url) return {400, {}, "More than one url parameter"};
      auto decoded = percent_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
      if (!decoded) return {400, {}, "Badly encoded url parameter"};
      url = std::move(decoded);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!url || url->empty()) return {400, {}, "Missing url parameter"};
  auto vetted = vet_relay_upstream(*url);
  if (!vetted) return {400, {}, vetted.error()};
  // Status 0 marks a request to relay, with the normalised upstream address in place of an error
  // text.
  return {0, std::move(vetted).value(), {}};
}

platform::RelayRules relay_rules() { return {route_relay_request, vet_relay_upstream, vet_relay_address}; }

}  // namespace hushwave::network
