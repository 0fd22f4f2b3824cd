#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/url_vetter.h"

namespace hushwave::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A GET request. `url` has been vetted by the caller; `vet_redirect` vets every redirect target
// (a refusal ends the request with that text).
struct HttpRequest {
  std::string url;
  HttpHeaders headers;
  std::chrono::milliseconds timeout{0};  // the whole request, redirects included; 0: none
  UrlVetter vet_redirect;
  // A longer body ends the request, unread, with "The answer from URL is larger than …"; 0: none.
  std::size_t body_limit = 0;
  // Optional: told when the body starts (with its announced length, if any), then of each piece.
  std::function<void(std::optional<std::size_t> content_length)> on_body_start = nullptr;
  std::function<void(std::size_t length)> on_body_chunk = nullptr;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // names in lower case, as received
  std::string body;
};

// A failure says "timed out" for a time-out.
using HttpResult = Result<HttpResponse>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Call on the main loop's thread. `done` runs there exactly once, never inside this call.
  virtual void fetch(HttpRequest request, std::function<void(HttpResult)> done) = 0;
};

}  // namespace hushwave::platform
