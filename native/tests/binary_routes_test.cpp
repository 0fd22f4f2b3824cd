// Binary POST routes on the app's scheme: routing, limits, answers off the main thread, progress.
#include "bridge/binary_routes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/echo_route.h"
#include "platform/sim/sim_event_loop.h"

using hushwave::fail;
using hushwave::Json;
using hushwave::Result;
using hushwave::bridge::BinaryRoutes;
using hushwave::bridge::Bytes;
using hushwave::bridge::HostEvents;
using hushwave::bridge::Progress;
using hushwave::platform::PageRequest;
using hushwave::platform::PageResponse;

namespace {

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string text(const Bytes& body) { return std::string(body.begin(), body.end()); }

// Wires the routes to one worker thread and a loop that the test pumps by hand. The routes are
// built from loop, pool and events, so those members must stay declared before them; they are then
// also destroyed after them.
struct Routes {
  hushwave::platform::sim::SimEventLoop loop;
  hushwave::bridge::WorkerPool pool{1};
  HostEvents events{loop, hushwave::bridge::host_event_registry()};
  BinaryRoutes routes{loop, pool, events};
  // Progress events and answers in the order the page would get them.
  std::vector<std::string> log;

  Routes() {
    // Events go into the same log as answers so that their relative order can be compared. The
    // number is cut to four characters: 0.25 prints as 0.250000 and is logged as 0.25.
    events.connect([this](const std::string& name, const std::string& payload) {
      auto p = Json::parse(payload);
      log.push_back(name + " " + p.at("requestId").get<std::string>() + " " + p.at("route").get<std::string>() + " " +
                    std::to_string(p.at("progress").get<double>()).substr(0, 4));
    });
  }

  // Carries one request through to its answer on the calling thread. The handler runs on the pool
  // and the answer comes back through the loop, so the loop has to be pumped until the callback
  // has filled in the result. A request that got no answer would keep this waiting forever.
  PageResponse serve(PageRequest request) {
    std::optional<PageResponse> answer;
    routes.serve(std::move(request), [&](PageResponse r) {
      log.push_back("answer " + std::to_string(r.status));
      answer = std::move(r);
    });
    while (!answer) {
      // An idle loop means the worker is still busy, so give it the processor.
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
    return *answer;
  }
};

// "upper": upper-cases bodies of up to 8 bytes.
void add_upper(BinaryRoutes& routes) {
  routes.add_route("upper", {8, "text/plain"}, [](const Bytes& body, const Progress&) -> Result<Bytes> {
    Bytes out = body;
    for (auto& b : out) b = static_cast<std::uint8_t>(std::toupper(b));
    return out;
  });
}

}  // namespace

TEST(BinaryRoutes, RequestsAreRoutedByNameMethodAndSize) {
  Routes r;
  add_upper(r.routes);
  // Two ways for a handler to fail: a returned failure becomes a 400 with its text unchanged,
  // while an exception becomes a 500 whose text is prefixed with the route's name.
  r.routes.add_route("picky", {8},
                     [](const Bytes&, const Progress&) -> Result<Bytes> { return fail("The body is not PCM"); });
  r.routes.add_route("throws", {8}, [](const Bytes&, const Progress&) -> Result<Bytes> {
    throw std::runtime_error("encoder exploded");
  });
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    std::string answer;
    std::string type;
  };
  const std::string text_type = "text/plain; charset=utf-8";
  // The limit is inclusive: eight bytes pass and nine give 413. The name is everything after the
  // prefix and is case-sensitive, so "Upper" and "upper/x" are both unknown.
  const Case cases[] = {
      {"POST", "/_host/upper", "lo-fi", 200, "LO-FI", "text/plain"},
      {"POST", "/_host/upper", "12345678", 200, "12345678", "text/plain"},
      {"POST", "/_host/upper", "", 200, "", "text/plain"},
      {"POST", "/_host/upper", "123456789", 413, "Host route upper takes at most 8 bytes", text_type},
      {"GET", "/_host/upper", "", 405, "Host route upper only answers POST, not GET", text_type},
      {"PUT", "/_host/upper", "x", 405, "Host route upper only answers POST, not PUT", text_type},
      {"POST", "/_host/Upper", "x", 404, "Unknown host route: Upper", text_type},
      {"POST", "/_host/", "x", 404, "Unknown host route: ", text_type},
      {"POST", "/_host/upper/x", "x", 404, "Unknown host route: upper/x", text_type},
      {"POST", "/_host/picky", "x", 400, "The body is not PCM", text_type},
      {"POST", "/_host/throws", "x", 500, "Host route throws failed: encoder exploded", text_type},
  };
  for (const auto& c : cases) {
    auto answer = r.serve(PageRequest{c.method, c.path, "", bytes(c.body)});
    EXPECT_EQ(answer.status, c.status) << c.method << ' ' << c.path;
    EXPECT_EQ(text(answer.body), c.answer) << c.method << ' ' << c.path;
    EXPECT_EQ(answer.content_type, c.type) << c.method << ' ' << c.path;
  }
}

TEST(BinaryRoutes, ABodyInPartsReachesTheRouteJoinedUnderItsLimits) {
  Routes r;
  add_upper(r.routes);
  // No request goes to this route; it raises the largest body that a route takes to 16 bytes, and
  // with it the amount the uploads may hold together.
  r.routes.add_route("echo16", {16}, [](const Bytes& body, const Progress&) -> Result<Bytes> { return body; });
  auto part = [&](const char* method, const std::string& query, const std::string& body) {
    return r.serve(PageRequest{method, "/_host/upload-part", query, bytes(body)});
  };
  // Part 1 is sent before part 0 on purpose: the body is joined by index, not by arrival, so "lo-"
  // and "fi" give "lo-fi".
  EXPECT_EQ(part("POST", "upload=u&index=1", "fi").status, 200);
  EXPECT_EQ(part("POST", "upload=u&index=0", "lo-").status, 200);
  auto joined = r.serve(PageRequest{"POST", "/_host/upper", "upload=u&parts=2", {}});
  EXPECT_EQ(joined.status, 200);
  EXPECT_EQ(text(joined.body), "LO-FI");

  EXPECT_EQ(text(part("GET", "upload=v&index=0", "").body), "Upload parts are POSTed, not GET");
  EXPECT_EQ(text(part("POST", "upload=v&index=x", "a").body),
            "An upload's part index is not a number below 4096: \"x\"");
  // Each part fits on its own, but 5 + 4 = 9 bytes joined is over the route's limit of 8, which is
  // checked again on the whole body.
  part("POST", "upload=w&index=0", "12345");
  part("POST", "upload=w&index=1", "6789");
  EXPECT_EQ(r.serve(PageRequest{"POST", "/_host/upper", "upload=w&parts=2", {}}).status, 413);
  part("POST", "upload=x&index=0", "a");
  // The body comes either from the named upload or from the request itself; having both is refused
  // rather than one being picked.
  auto with_body = r.serve(PageRequest{"POST", "/_host/upper", "upload=x&parts=1", bytes("b")});
  EXPECT_EQ(with_body.status, 400);
  EXPECT_EQ(text(with_body.body), "A request that names an upload has no body of its own.");
  EXPECT_EQ(text(r.serve(PageRequest{"POST", "/_host/upper", "upload=nobody&parts=1", {}}).body),
            "No upload is called \"nobody\".");
  // Parts are held up to the largest body a route takes, over all uploads ("x" still holds one byte).
  EXPECT_EQ(text(part("POST", "upload=big&index=0", "0123456789abcdef").body),
            "The upload is larger than the host takes.");
  EXPECT_EQ(r.routes.body_read_limit("/_host/upload-part"), hushwave::bridge::UploadParts::kMaxPartBytes + 1);
}

TEST(BinaryRoutes, ALargeAnswerComesInPartsWhenTheRequestAsksForIt) {
  using hushwave::bridge::AnswerParts;
  Routes r;
  // Three bytes above kFromBytes, so the answer qualifies for splitting. The five parts expected
  // below follow from this size and kPartBytes.
  Bytes big(AnswerParts::kFromBytes + 3);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  r.routes.add_route("big", {8, "audio/mpeg"}, [&](const Bytes&, const Progress&) -> Result<Bytes> { return big; });
  r.routes.add_route("small", {8}, [](const Bytes&, const Progress&) -> Result<Bytes> { return Bytes(10, 1); });

  EXPECT_EQ(r.serve(PageRequest{"POST", "/_host/big", "", {}}).body, big) << "not asked: whole";
  EXPECT_EQ(r.serve(PageRequest{"POST", "/_host/small", "answerParts=1", {}}).body.size(), 10u) << "small: whole";

  // When split, the first answer is a small JSON note instead of the data. Its own content type
  // lets the page tell it from a real body, and the route's type travels inside it.
  auto note = r.serve(PageRequest{"POST", "/_host/big", "answerParts=1", {}});
  ASSERT_EQ(note.status, 200);
  EXPECT_EQ(note.content_type, BinaryRoutes::kAnswerPartsType);
  const auto parts = Json::parse(text(note.body));
  EXPECT_EQ(parts.at("bytes"), big.size());
  EXPECT_EQ(parts.at("parts"), 5);
  EXPECT_EQ(parts.at("partBytes"), AnswerParts::kPartBytes);
  EXPECT_EQ(parts.at("type"), "audio/mpeg");
  const std::string name = parts.at("answer");
  Bytes joined;
  // Index order matters here, since the parts are simply appended to rebuild the answer.
  for (int i = 0; i < 5; ++i) {
    auto part = r.serve(PageRequest{"GET", "/_host/answer-part", "answer=" + name + "&index=" + std::to_string(i), {}});
    ASSERT_EQ(part.status, 200) << text(part.body);
    joined.insert(joined.end(), part.body.begin(), part.body.end());
  }
  EXPECT_EQ(joined, big);
  // Fetching the last outstanding part releases the stored answer, so even part 0, served a moment
  // ago, is now unknown.
  auto gone = r.serve(PageRequest{"GET", "/_host/answer-part", "answer=" + name + "&index=0", {}});
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(text(gone.body), "No answer is called \"" + name + "\".");
  EXPECT_EQ(text(r.serve(PageRequest{"POST", "/_host/answer-part", "answer=x&index=0", {}}).body),
            "Answer parts are fetched with GET, not POST");
}

TEST(BinaryRoutes, TheWebViewReadsOneBytePastTheLimitAndNothingForUnknownRoutes) {
  Routes r;
  r.routes.add_route("echo8", {8}, [](const Bytes& body, const Progress&) -> Result<Bytes> { return body; });
  // The extra byte is what lets the host tell a body that is too large from one of exactly eight
  // bytes, without reading all of it.
  EXPECT_EQ(r.routes.body_read_limit("/_host/echo8"), 9u);
  EXPECT_EQ(r.routes.body_read_limit("/_host/other"), 0u);
  EXPECT_EQ(r.routes.body_read_limit("/echo8"), 0u);
}

TEST(BinaryRoutes, HandlersRunOffTheMainThreadAndAnswerOnIt) {
  Routes r;
  // Written on the worker thread and read below once the answer has arrived.
  std::thread::id ran_on;
  r.routes.add_route("where", {8}, [&](const Bytes& body, const Progress&) -> Result<Bytes> {
    ran_on = std::this_thread::get_id();
    return body;
  });
  std::thread::id answered_on;
  bool answered = false;
  // Calls the routes directly instead of through the helper, because the helper pumps the loop and
  // would hide whether the callback had already run when serve returned.
  r.routes.serve(PageRequest{"POST", "/_host/where", "", bytes("x")}, [&](PageResponse) {
    answered_on = std::this_thread::get_id();
    answered = true;
  });
  EXPECT_FALSE(answered);  // never re-entrant into the caller, not even for an error
  while (!answered) {
    if (r.loop.run_until_idle() == 0) std::this_thread::yield();
  }
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST(BinaryRoutes, ProgressReachesThePageInOrderBeforeTheAnswer) {
  Routes r;
  hushwave::bridge::register_echo_route(r.routes);
  // The request id is percent-decoded: %20 is a space and the 7 after it is plain text, giving
  // "job 7". The unrelated second parameter must not disturb it.
  auto answer = r.serve(PageRequest{"POST", "/_host/echo", "requestId=job%207&other=1", bytes("abcdefg")});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(text(answer.body), "gfedcba");
  EXPECT_EQ(r.log, (std::vector<std::string>{"route-progress job 7 echo 0.25", "route-progress job 7 echo 0.50",
                                             "route-progress job 7 echo 0.75", "route-progress job 7 echo 1.00",
                                             "answer 200"}));
}

TEST(BinaryRoutes, ProgressIsClampedAndSentOnlyWhenTheRequestAsksForIt) {
  Routes r;
  // Three reports lead to two events: -1 is raised to 0, 7 is lowered to 1, and the NaN adds no
  // event of its own.
  r.routes.add_route("wild", {8}, [](const Bytes& body, const Progress& progress) -> Result<Bytes> {
    progress(-1);
    progress(std::numeric_limits<double>::quiet_NaN());
    progress(7);
    return body;
  });
  // With no request id the page could not match the events to a request, so the log holds just the
  // answer.
  r.serve(PageRequest{"POST", "/_host/wild", "", bytes("x")});
  EXPECT_EQ(r.log, (std::vector<std::string>{"answer 200"}));
  r.log.clear();
  r.serve(PageRequest{"POST", "/_host/wild", "requestId=w", bytes("x")});
  EXPECT_EQ(r.log,
            (std::vector<std::string>{"route-progress w wild 0.00", "route-progress w wild 1.00", "answer 200"}));
}

TEST(BinaryRoutesDeathTest, AddingARouteAfterTheFirstRequestEndsTheProcess) {
  // This style runs the test binary afresh for the child instead of only forking it, which matters
  // because the statement starts a worker thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Routes can be added until the first request is served; a later registration is treated as a
  // programming error and ends the process with a text naming the route.
  EXPECT_DEATH(
      {
        Routes r;
        r.routes.add_route("first", {8}, [](const Bytes& body, const Progress&) -> Result<Bytes> { return body; });
        r.serve(PageRequest{"POST", "/_host/first", "", bytes("x")});
        r.routes.add_route("late", {8}, [](const Bytes& body, const Progress&) -> Result<Bytes> { return body; });
      },
      "host route late registered after the first dispatch");
}
