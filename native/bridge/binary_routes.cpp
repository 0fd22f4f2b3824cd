/*
 * Serves the page's binary host requests from a table of named routes. Registration fills the
 * table until the first serve call freezes it; after that, jobs hold pointers into it. serve
 * settles the two part-transfer routes first, then checks method, upload and size before it starts
 * an async handler in place or submits a synchronous one to the worker pool. Answers go through
 * answer_later, which brings them back to the main loop, where uploads_ and answers_ are used
 * without a lock.
 */
#include "bridge/binary_routes.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace hushwave::bridge {
namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

platform::PageResponse text_response(int status, const std::string& text) {
  return {status, kTextType, Bytes(text.begin(), text.end())};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "a%20b+c" to "a b c". A '%' without two hex digits after it is kept as it stands, so
// "100%" comes through unchanged.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

}  // namespace

// The first pair with the key wins, and keys are compared without decoding. A key with no '='
// gives an empty string, just as an absent key does, so callers can't tell the two apart.
std::string query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == key)
      return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

namespace {

// A view into `path`, empty both for a path outside the prefix and for the bare prefix; find()
// treats either as no route.
std::string_view route_name(std::string_view path) {
  if (path.substr(0, BinaryRoutes::kPrefix.size()) != BinaryRoutes::kPrefix) return {};
  return path.substr(BinaryRoutes::kPrefix.size());
}

}  // namespace

BinaryRoutes::BinaryRoutes(platform::EventLoop& loop, WorkerPool& pool, HostEvents& events)
    : loop_(loop), pool_(pool), events_(events) {}

void BinaryRoutes::add_route(std::string name, RouteOptions options, RouteHandler handler) {
  // Wrapped to ignore the query, so the table holds a single synchronous handler shape and serve
  // needs no third case.
  add_query_route(std::move(name), std::move(options),
                  [handler = std::move(handler)](std::string_view, const Bytes& body, const Progress& progress) {
                    return handler(body, progress);
                  });
}

void BinaryRoutes::add_query_route(std::string name, RouteOptions options, QueryRouteHandler handler) {
  // Checked before the table changes, because running jobs read their Route through a pointer.
  // Until then, registering a name again replaces the earlier route.
  freeze_.require_open("host route", name);
  routes_.insert_or_assign(std::move(name), Route{std::move(options), std::move(handler), {}});
}

void BinaryRoutes::add_async_route(std::string name, RouteOptions options, AsyncRouteHandler handler) {
  freeze_.require_open("host route", name);
  // The handler stays empty; serve picks the async path by testing `async`.
  routes_.insert_or_assign(std::move(name), Route{std::move(options), {}, std::move(handler)});
}

const BinaryRoutes::Route* BinaryRoutes::find(std::string_view path) const {
  auto name = route_name(path);
  if (name.empty()) return nullptr;
  auto it = routes_.find(name);
  return it == routes_.end() ? nullptr : &it->second;
}

std::size_t BinaryRoutes::body_read_limit(std::string_view path) const {
  // This route isn't in the table, so its limit has to be given before the lookup.
  if (route_name(path) == kUploadPartRoute) return UploadParts::kMaxPartBytes + 1;
  const Route* route = find(path);
  // For a 1000-byte route the limit is 1001: a body that reaches 1001 bytes is then over the
  // maximum in serve and gets a 413, instead of passing as a cut-off 1000.
  return route ? route->options.max_body_bytes + 1 : 0;
}

void BinaryRoutes::answer_later(std::function<void(platform::PageResponse)> respond, platform::PageResponse response) {
  // Posted even when the answer is already known, so `respond` never runs inside serve. The lambda
  // is mutable so that the response body can be moved out, not copied.
  loop_.post(
      [respond = std::move(respond), response = std::move(response)]() mutable { respond(std::move(response)); });
}

void BinaryRoutes::store_part(platform::PageRequest request, std::function<void(platform::PageResponse)> respond) {
  if (request.method != "POST")
    return answer_later(std::move(respond), text_response(405, "Upload parts are POSTed, not " + request.method));
  auto stored = uploads_->add(query_value(request.query, "upload"), query_value(request.query, "index"),
                              std::move(request.body), UploadParts::Clock::now());
  answer_later(std::move(respond),
               stored ? platform::PageResponse{200, kTextType, {}} : text_response(400, stored.error()));
}

void BinaryRoutes::serve_answer_part(const platform::PageRequest& request,
                                     std::function<void(platform::PageResponse)> respond) {
  if (request.method != "GET")
    return answer_later(std::move(respond),
                        text_response(405, "Answer parts are fetched with GET, not " + request.method));
  auto part = answers_.part(query_value(request.query, "answer"), query_value(request.query, "index"),
                            AnswerParts::Clock::now());
  // A part that can't be given answers 404, while a refused upload part answers 400.
  answer_later(std::move(respond),
               part ? platform::PageResponse{200, "application/octet-stream", std::move(part).value()}
                    : text_response(404, part.error()));
}

std::function<void(platform::PageResponse)> BinaryRoutes::in_parts(
    std::function<void(platform::PageResponse)> respond) {
  return [this, respond = std::move(respond)](platform::PageResponse response) {
    // Errors, streams and bodies below kFromBytes pass through unchanged. The wrapper runs inside
    // the task answer_later posts, which keeps answers_ on the main loop.
    if (response.status == 200 && !response.stream && response.body.size() >= AnswerParts::kFromBytes) {
      auto held = answers_.hold(std::move(response.body), AnswerParts::Clock::now());
      // Built before `response` is overwritten, since the note carries the original content type;
      // the response's own type then only says that this is a note.
      const std::string note = Json{
          {"answer", held.name},
          {"bytes", held.bytes},
          {"parts", held.parts},
          {"partBytes", AnswerParts::kPartBytes},
          {"type",
           response.content_type}}.dump();
      response = {200, std::string(kAnswerPartsType), Bytes(note.begin(), note.end())};
    }
    respond(std::move(response));
  };
}

void BinaryRoutes::serve(platform::PageRequest request, std::function<void(platform::PageResponse)> respond) {
  freeze_.freeze();
  // The freeze above makes the route table final, so the largest limit found here holds for every
  // later upload.
  if (!uploads_) {
    std::size_t largest = 0;
    for (const auto& [name, route] : routes_) largest = std::max(largest, route.options.max_body_bytes);
    uploads_.emplace(largest);
  }
  // Copied out of the request, because the worker job and async answers use the name after this
  // call has returned.
  const std::string name(route_name(request.path));
  if (name == kUploadPartRoute) return store_part(std::move(request), std::move(respond));
  if (name == kAnswerPartRoute) return serve_answer_part(request, std::move(respond));
  // Wrapped only after the part routes have returned, so a fetched part is never split again. The
  // answers below, errors included, go through the wrapper.
  if (query_value(request.query, "answerParts") == "1") respond = in_parts(std::move(respond));
  const Route* route = find(request.path);
  if (!route) return answer_later(std::move(respond), text_response(404, "Unknown host route: " + name));
  if (request.method != route->options.method) {
    return answer_later(std::move(respond), text_response(405, "Host route " + name + " only answers " +
                                                                   route->options.method + ", not " + request.method));
  }
  // The parts are joined before the size check, so an upload meets the same limit as a body sent
  // whole. A body beside an upload id is refused, as only one of them could reach the handler.
  if (const std::string upload = query_value(request.query, "upload"); !upload.empty()) {
    if (!request.body.empty()) {
      return answer_later(std::move(respond),
                          text_response(400, "A request that names an upload has no body of its own."));
    }
    auto joined = uploads_->take(upload, query_value(request.query, "parts"));
    if (!joined) return answer_later(std::move(respond), text_response(400, joined.error()));
    request.body = std::move(joined).value();
  }
  if (request.body.size() > route->options.max_body_bytes) {
    return answer_later(std::move(respond),
                        text_response(413, "Host route " + name + " takes at most " +
                                               std::to_string(route->options.max_body_bytes) + " bytes"));
  }
  if (route->async) {
    // Shared by all copies of `answer`, so whichever copy is called first settles the request and
    // later calls do nothing.
    auto once = std::make_shared<std::once_flag>();
    RouteAnswer answer = [this, once, name, type = route->options.content_type,
                          respond = std::make_shared<decltype(respond)>(std::move(respond))](Result<Bytes> result) {
      std::call_once(*once, [&] {
        answer_later(*respond, result ? platform::PageResponse{200, type, std::move(result).value()}
                                      : text_response(400, result.error()));
      });
    };
    try {
      route->async(std::move(request.query), std::move(request.body), answer);
    } catch (const std::exception& e) {
      // Goes through `answer` as well, so a handler that answered and then threw keeps its first
      // answer. As a Failure it gives 400, where a throw on the worker path gives 500.
      answer(Failure{"Host route " + name + " failed: " + e.what()});
    }
    return;
  }
  // Read before the query is moved into the job below.
  std::string request_id = query_value(request.query, "requestId");
  pool_.submit([this, route, name, request_id = std::move(request_id), query = std::move(request.query),
                body = std::move(request.body), respond = std::move(respond)]() mutable {
    // Refers to the job's own name and request_id, so a handler must not keep its Progress beyond
    // its return.
    Progress progress = [this, &name, &request_id](double fraction) {
      // Non-finite values are dropped here because clamp would let NaN through; finite ones are
      // limited, so 1.2 is sent as 1.0.
      if (request_id.empty() || !std::isfinite(fraction)) return;
      Json payload{{"requestId", request_id}, {"route", name}, {"progress", std::clamp(fraction, 0.0, 1.0)}};
      (void)events_.emit("route-progress", payload);
    };
    platform::PageResponse response;
    try {
      auto result = route->handler(query, body, progress);
      response = result ? platform::PageResponse{200, route->options.content_type, std::move(result).value()}
                        : text_response(400, result.error());
    } catch (const std::exception& e) {
      response = text_response(500, "Host route " + name + " failed: " + e.what());
    } catch (...) {
      response = text_response(500, "Host route " + name + " failed");
    }
    // Posted after the progress events the handler emitted, so the loop hands those over first.
    answer_later(std::move(respond), std::move(response));
  });
}

}  // namespace hushwave::bridge
