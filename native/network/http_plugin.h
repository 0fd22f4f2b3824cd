#pragma once

#include <chrono>
#include <cstddef>

#include "bridge/dispatcher.h"
#include "network/http_scope.h"
#include "platform/http_client.h"

namespace hushwave::network {

// The whole request, redirects included, is abandoned after this long.
inline constexpr std::chrono::milliseconds kHttpFetchTimeout{8000};
// Manifests are a few kilobytes; a longer answer is refused while it streams.
inline constexpr std::size_t kHttpBodyLimit = 8 * 1024 * 1024;

// plugin:http|fetch {url, method?, headers?} → {status, ok, headers, body}: a GET inside `scope`,
// answered asynchronously. `client` may be null (builds without a network backend).
void register_http_plugin(bridge::Dispatcher& dispatcher, platform::HttpClient* client, HttpScope scope);

}  // namespace hushwave::network
