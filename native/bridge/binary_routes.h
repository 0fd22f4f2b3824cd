#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/answer_parts.h"
#include "bridge/host_events.h"
#include "bridge/registration_freeze.h"
#include "bridge/upload_parts.h"
#include "bridge/worker_pool.h"
#include "platform/event_loop.h"
#include "platform/page_service.h"

namespace hushwave::bridge {

using Bytes = std::vector<std::uint8_t>;
// A handler's progress, 0 to 1. Reaches the page as "route-progress" events when the request
// carries a `requestId` in its query.
using Progress = std::function<void(double fraction)>;
// Turns the request body into the response body, on a worker thread. A Failure answers 400
// with its text.
using RouteHandler = std::function<Result<Bytes>(const Bytes& body, const Progress& progress)>;
// The same, for a route whose request carries its parameters in the query ("rate=48000&job=x").
using QueryRouteHandler =
    std::function<Result<Bytes>(std::string_view query, const Bytes& body, const Progress& progress)>;
// Answers a route once, from any thread.
using RouteAnswer = std::function<void(Result<Bytes>)>;
// Starts on the main loop and answers later, for a route that waits on the user rather than work.
using AsyncRouteHandler = std::function<void(std::string query, Bytes body, RouteAnswer answer)>;

struct RouteOptions {
  std::size_t max_body_bytes;
  std::string content_type = "application/octet-stream";
  std::string method = "POST";
};

// The percent-decoded value of `key` in a query ("a=1&requestId=x"); empty when absent.
std::string query_value(std::string_view query, std::string_view key);

// Binary exchanges JSON would bloat: POST hushwave://app/_host/<name> with the data as the body.
// A large body may come in parts instead: each POSTed to `upload-part?upload=ID&index=I`, then
// the route's request carries `upload=ID&parts=N` in its query and no body. A request with
// `answerParts=1` in its query gets a large answer in parts: a JSON note of type
// kAnswerPartsType ({"answer", "bytes", "parts", "partBytes", "type"}), then each part from
// `GET answer-part?answer=ID&index=I`.
class BinaryRoutes {
 public:
  static constexpr std::string_view kPrefix = "/_host/";
  static constexpr std::string_view kUploadPartRoute = "upload-part";
  static constexpr std::string_view kAnswerPartRoute = "answer-part";
  static constexpr std::string_view kAnswerPartsType = "application/vnd.hushwave.answer-parts+json";

  BinaryRoutes(platform::EventLoop& loop, WorkerPool& pool, HostEvents& events);

  // Before the first request only.
  void add_route(std::string name, RouteOptions options, RouteHandler handler);
  void add_query_route(std::string name, RouteOptions options, QueryRouteHandler handler);
  void add_async_route(std::string name, RouteOptions options, AsyncRouteHandler handler);

  // One past the body size the route accepts (0 for no route), so an oversized body shows.
  std::size_t body_read_limit(std::string_view path) const;
  // Call on the main loop. `respond` runs there once, after this returns.
  void serve(platform::PageRequest request, std::function<void(platform::PageResponse)> respond);

 private:
  struct Route {
    RouteOptions options;
    QueryRouteHandler handler;
    AsyncRouteHandler async;  // set instead of `handler`
  };
  const Route* find(std::string_view path) const;
  void answer_later(std::function<void(platform::PageResponse)> respond, platform::PageResponse response);
  void store_part(platform::PageRequest request, std::function<void(platform::PageResponse)> respond);
  void serve_answer_part(const platform::PageRequest& request, std::function<void(platform::PageResponse)> respond);
  // `respond`, with a large answer held and a note of its parts answered instead.
  std::function<void(platform::PageResponse)> in_parts(std::function<void(platform::PageResponse)> respond);

  platform::EventLoop& loop_;
  WorkerPool& pool_;
  HostEvents& events_;
  std::map<std::string, Route, std::less<>> routes_;
  RegistrationFreeze freeze_;
  // Made at the first request, when the largest body any route takes is known.
  std::optional<UploadParts> uploads_;
  // Used on the main loop only: answers reach the page there.
  AnswerParts answers_;
};

}  // namespace hushwave::bridge
