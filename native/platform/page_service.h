#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_stream.h"

namespace hushwave::platform {

// The loaded front end as the host reaches it: the transport a web view implements.
class PageScripts {
 public:
  virtual ~PageScripts() = default;
  // Main loop only. Scripts run in the page in the order they are issued.
  virtual void run_script(const std::string& script) = 0;
};

// One front-end file, served on the app's own scheme.
struct PageFile {
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// A request of the page on the app's scheme below "/_host/".
struct PageRequest {
  std::string method;
  std::string path;   // "/_host/echo"
  std::string query;  // without the "?"
  std::vector<std::uint8_t> body;
};

struct PageResponse {
  // Not an aggregate, so {status, type, body} keeps meaning a response without a stream.
  PageResponse(int s = 200, std::string type = {}, std::vector<std::uint8_t> b = {},
               std::shared_ptr<ByteStreamReader> from = nullptr)
      : status(s), content_type(std::move(type)), body(std::move(b)), stream(std::move(from)) {}

  int status;
  std::string content_type;
  std::vector<std::uint8_t> body;
  // When set, the body is this stream instead, read as it comes until its writer ends it.
  std::shared_ptr<ByteStreamReader> stream;
};

// What the host answers its page with; a web view carries it and knows nothing of commands,
// routes or events. Every call comes on the main loop.
class PageService {
 public:
  virtual ~PageService() = default;
  // The view that runs scripts in the page; nullptr once it is going away.
  virtual void attach(PageScripts* page) = 0;
  // The page has finished loading (true), or a new load has started (false).
  virtual void set_page_loaded(bool loaded) = 0;
  // One command message as its JSON text. `answer` runs once, later, on the main loop, with
  // the value's JSON text or the error text.
  virtual void message(std::string_view json_text, std::function<void(bool ok, std::string text)> answer) = 0;
  // A front-end file by the path of its address ("/", "/index.html"); nullopt when there is none.
  virtual std::optional<PageFile> file(std::string_view path) const = 0;
  // Requests below "/_host/": how many body bytes to read at most (one past what the path
  // accepts, so an oversized body shows), then the request with them. `respond` runs once,
  // later, on the main loop.
  virtual std::size_t body_read_limit(std::string_view path) const = 0;
  virtual void request(PageRequest request, std::function<void(PageResponse)> respond) = 0;
};

}  // namespace hushwave::platform
