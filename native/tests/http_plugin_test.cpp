/*
 * Runs the fetch and stream relay commands through a test host's dispatcher, with in-memory fakes
 * behind them, so no test opens a socket. A call travels from `host.call` to the registered
 * command, which either refuses it or hands it to the fake; the test then checks both the reply
 * and what the fake recorded. A fake has to be registered before the call, and its `answer` or
 * `failure` set before the call it should shape.
 */
#include "network/http_plugin.h"

#include <gtest/gtest.h>

#include "network/stream_relay_command.h"
#include "test_host.h"

using hushwave::Json;
using hushwave::bridge::Reply;
using hushwave::platform::HttpRequest;
using hushwave::platform::HttpResult;

namespace {

// Records requests; answers each one with `answer`, from the loop like the real client.
struct FakeHttpClient final : hushwave::platform::HttpClient {
  explicit FakeHttpClient(hushwave::platform::EventLoop& l) : loop(l) {}
  void fetch(HttpRequest request, std::function<void(HttpResult)> done) override {
    // Kept whole, `vet_redirect` included, so a test can still call that check after the fetch has
    // been answered.
    requests.push_back(request);
    // `answer` is copied when the fetch arrives, so changing it later affects only later fetches.
    loop.post([done, result = answer] { done(result); });
  }
  hushwave::platform::EventLoop& loop;
  std::vector<HttpRequest> requests;
  HttpResult answer = hushwave::platform::HttpResponse{};
};

// Keeps the rules it is given so that a test can call them directly. Port 1 and token "t" are
// fixed, which makes the resulting address predictable.
struct FakeRelay final : hushwave::platform::StreamRelay {
  hushwave::Result<Listening> start(hushwave::platform::RelayRules given) override {
    // Counted before the failure check, so a failed start counts too.
    ++starts;
    rules = std::move(given);
    if (failure) return hushwave::fail(*failure);
    return Listening{1, "t"};
  }
  int starts = 0;
  hushwave::platform::RelayRules rules;
  std::optional<std::string> failure;
};

struct PluginHost : hushwave::testing::TestHost {
  // The base class is built before this member, so `loop` already exists here, and the client
  // exists before the constructor body registers its address.
  FakeHttpClient client{loop};
  explicit PluginHost(const char* config_url) {
    hushwave::network::register_http_plugin(dispatcher, &client, hushwave::network::HttpScope(config_url));
  }
};

// Returns the first exact, case-sensitive match. The marker tells a missing header from one with
// an empty value.
std::string header(const hushwave::platform::HttpHeaders& headers, const std::string& name) {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return "<absent>";
}

}  // namespace

TEST(HttpPlugin, FetchesInsideTheScopeAndAnswersStatusHeadersAndBody) {
  PluginHost host("https://config.example.com");
  host.client.answer = hushwave::platform::HttpResponse{
      200, {{"content-type", "application/json"}, {"x-a", "1"}, {"x-a", "2"}}, "{\"version\":3}"};
  auto reply = host.call("plugin:http|fetch", {{"url", "https://config.example.com/config/stations.json"},
                                               {"method", "GET"},
                                               {"headers", {{"Accept", "application/json"}, {"X-Trace", "t1"}}}});
  ASSERT_TRUE(reply.ok) << reply.error;
  // The two `x-a` headers become one entry, "1, 2", because a JSON object holds one value per
  // name. The body stays text even though it is JSON.
  EXPECT_EQ(reply.value, (Json{{"status", 200},
                               {"ok", true},
                               {"headers", {{"content-type", "application/json"}, {"x-a", "1, 2"}}},
                               {"body", "{\"version\":3}"}}));
  ASSERT_EQ(host.client.requests.size(), 1u);
  // This reference is good only until the next fetch, whose `push_back` may move the vector's
  // elements.
  const auto& sent = host.client.requests[0];
  EXPECT_EQ(sent.url, "https://config.example.com/config/stations.json");
  EXPECT_EQ(sent.timeout, std::chrono::milliseconds(8000));
  EXPECT_EQ(header(sent.headers, "Accept"), "application/json");
  EXPECT_EQ(header(sent.headers, "X-Trace"), "t1");
  // The caller did not pass this header; the command adds it.
  EXPECT_EQ(header(sent.headers, "Cache-Control"), "no-cache");
  // Redirects are held to the same scope.
  EXPECT_TRUE(sent.vet_redirect("https://config.example.com/moved").ok());
  EXPECT_FALSE(sent.vet_redirect("https://evil.example.com/").ok());
  // Same host, but http instead of https: the scheme is part of the scope.
  EXPECT_FALSE(sent.vet_redirect("http://config.example.com/").ok());

  // An HTTP error status is still an answer: the reply succeeds and only its inner `ok` turns
  // false. A client failure, further down, fails the reply itself with its text unchanged.
  host.client.answer = hushwave::platform::HttpResponse{404, {}, "nope"};
  auto missing = host.call("plugin:http|fetch", {{"url", "https://config.example.com/x"}});
  ASSERT_TRUE(missing.ok);
  EXPECT_EQ(missing.value["ok"], false);
  EXPECT_EQ(header(host.client.requests.back().headers, "Accept"), "application/json");  // the default

  host.client.answer = hushwave::fail("The request to https://config.example.com/x timed out after 8000 ms");
  EXPECT_EQ(host.call("plugin:http|fetch", {{"url", "https://config.example.com/x"}}).error,
            "The request to https://config.example.com/x timed out after 8000 ms");
}

TEST(HttpPlugin, RefusalsNeverReachTheNetwork) {
  struct Case {
    const char* config;
    Json args;
    const char* error;
  };
  // After the first entry the scope stays the same and one part of the call is wrong, so the error
  // text shows which rule stopped it. The value with "\r\n" would otherwise start a second header
  // line, `Host: e`.
  const Case cases[] = {
      {"",
       {{"url", "https://config.example.com/x"}},
       "Manifest refresh is disabled: no configuration service address is set"},
      {"https://config.example.com",
       {{"url", "https://evil.example.com/x"}},
       "The http plug-in may only fetch https://config.example.com/…, not https://evil.example.com/x"},
      {"https://config.example.com",
       {{"url", "https://config.example.com/x"}, {"method", "POST"}},
       "The http plug-in only makes GET requests, not POST"},
      {"https://config.example.com",
       {{"url", "https://config.example.com/x"}, {"headers", {{"Host", "evil.com"}}}},
       "invalid args `headers` for command `plugin:http|fetch`: Host is set by the host"},
      {"https://config.example.com",
       {{"url", "https://config.example.com/x"}, {"headers", {{"X-A", "1\r\nHost: e"}}}},
       "invalid args `headers` for command `plugin:http|fetch`: the value of X-A holds a line break"},
      {"https://config.example.com",
       {{"url", "https://config.example.com/x"}, {"headers", {{"X A", "1"}}}},
       "invalid args `headers` for command `plugin:http|fetch`: not a header name: X A"},
      {"https://config.example.com",
       {{"url", "https://config.example.com/x"}, {"headers", Json::array()}},
       "invalid args `headers` for command `plugin:http|fetch`: expected an object of header names to texts"},
      {"https://config.example.com",
       {{"headers", Json::object()}},
       "invalid args `url` for command `plugin:http|fetch`: is missing"},
  };
  for (const auto& c : cases) {
    // A new host for each case, since the scope is given at registration and the request list must
    // start empty.
    PluginHost host(c.config);
    auto reply = host.call("plugin:http|fetch", c.args);
    EXPECT_FALSE(reply.ok) << c.args.dump();
    EXPECT_EQ(reply.error, c.error);
    EXPECT_TRUE(host.client.requests.empty()) << c.args.dump();
  }
}

TEST(StreamRelayCommand, WithoutNetworkBackendsTheCommandsSaySo) {
  hushwave::testing::TestHost host;  // the sim platform has neither client nor relay
  EXPECT_EQ(host.call("get_stream_relay").error, "The stream relay is not available in this build");
  EXPECT_EQ(host.call("plugin:http|fetch", {{"url", "https://c.example/"}}).error,
            "Manifest refresh is disabled: no configuration service address is set");
}

TEST(StreamRelayCommand, StartsTheRelayOnDemandWithTheRelayRules) {
  hushwave::testing::TestHost host;
  FakeRelay relay;
  hushwave::network::register_stream_relay_command(host.dispatcher, &relay);
  // Registering alone must not start the relay; the first call does.
  EXPECT_EQ(relay.starts, 0);
  auto reply = host.call("get_stream_relay");
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value, (Json{{"baseUrl", "http://127.0.0.1:1/t/stream?url="}}));
  EXPECT_EQ(relay.starts, 1);
  // The relay routes and vets redirects by the network rules, with its own token.
  ASSERT_TRUE(relay.rules.route && relay.rules.vet_redirect);
  EXPECT_EQ(relay.rules.route("GET", "/t/stream", "url=http%3A%2F%2Fr.example%2F", "t").upstream, "http://r.example/");
  EXPECT_EQ(relay.rules.route("GET", "/t/stream", "url=http%3A%2F%2Fr.example%2F", "u").status, 404);
  EXPECT_FALSE(relay.rules.vet_redirect("file:///etc/passwd"));

  // The relay has already started once, so this error can appear only because the command calls
  // `start` again on each request.
  relay.failure = "no port assigned";
  EXPECT_EQ(host.call("get_stream_relay").error, "The stream relay could not start: no port assigned");
}
