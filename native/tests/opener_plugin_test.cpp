// plugin:opener|open_url through the real dispatcher and permission table, on the sim opener.
#include "shell/opener_plugin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/permissions.h"
#include "platform/sim/sim_event_loop.h"
#include "platform/sim/sim_url_opener.h"

using hushwave::Json;
using hushwave::bridge::Reply;

namespace {

// Members are built in the order declared, so the loop and the pool exist before the dispatcher
// that is given them, and outlive it on the way down.
struct Opener {
  hushwave::platform::sim::SimEventLoop loop;
  hushwave::bridge::WorkerPool pool{1};
  hushwave::bridge::Dispatcher dispatcher{loop, pool, hushwave::app::main_window_may_call};
  hushwave::platform::sim::SimUrlOpener opener;

  explicit Opener(bool with_opener = true) {
    // The plug-in is registered even without an opener, so the command still exists and has to
    // answer for the missing opener itself.
    hushwave::shell::register_opener_plugin(dispatcher, with_opener ? &opener : nullptr);
  }

  // Makes the asynchronous dispatch look synchronous. The callback writes to a local by reference,
  // so this must not return before the reply is in; a command that never replied would keep it
  // waiting forever.
  Reply open(const Json& args) {
    std::optional<Reply> reply;
    dispatcher.dispatch({"plugin:opener|open_url", args}, {}, [&](Reply r) { reply = std::move(r); });
    while (!reply) {
      // Zero means the loop had nothing to run yet, so the thread gives way to the worker instead
      // of spinning.
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
    return *reply;
  }
};

}  // namespace

TEST(OpenerPlugin, OpensOnlyTheSchemesOfItsScope) {
  Opener o;
  const std::string refusal = "The opener only opens http:, https:, mailto: and tel: addresses, not ";
  struct Case {
    std::string url;
    std::string error;  // empty: opened
  };
  // The scheme matches in any letter case, but http and https also need the two slashes, and a
  // leading space is not trimmed. The last row passes its length, 20 characters plus the NUL and
  // the x, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"https://hushwave.app/about", ""},
      {"http://127.0.0.1:8000/x?y=1", ""},
      {"HTTPS://Example.org/", ""},
      {"mailto:hello@hushwave.app", ""},
      {"tel:+15551234", ""},
      {"file:///etc/passwd", refusal + "file:///etc/passwd"},
      {"javascript:alert(1)", refusal + "javascript:alert(1)"},
      {"hushwave://app/index.html", refusal + "hushwave://app/index.html"},
      {"ftp://example.org/", refusal + "ftp://example.org/"},
      {"https:example.org", refusal + "https:example.org"},
      {" https://example.org", refusal + " https://example.org"},
      {"/usr/bin/xterm", refusal + "/usr/bin/xterm"},
      {"", refusal},
      {"https://example.org/\n--new-window", "The opener refuses an address with control characters"},
      {std::string("https://example.org/\0x", 22), "The opener refuses an address with control characters"},
  };
  std::vector<std::string> expected_opened;
  for (const auto& c : cases) {
    auto reply = o.open(Json{{"url", c.url}});
    EXPECT_EQ(reply.ok, c.error.empty()) << c.url;
    EXPECT_EQ(reply.error, c.error) << c.url;
    if (c.error.empty()) expected_opened.push_back(c.url);
  }
  EXPECT_EQ(o.opener.opened, expected_opened);
}

TEST(OpenerPlugin, BadArgumentsAndPlatformFailuresAreErrorTexts) {
  Opener o;
  EXPECT_EQ(o.open(Json::object()).error, "invalid args `url` for command `plugin:opener|open_url`: is missing");
  EXPECT_EQ(o.open(Json{{"url", 5}}).error,
            "invalid args `url` for command `plugin:opener|open_url`: expected a string");
  o.opener.failure = "No application is registered as handling this file";
  EXPECT_EQ(o.open(Json{{"url", "https://example.org/"}}).error,
            "Could not open https://example.org/: No application is registered as handling this file");
  // Neither the bad arguments nor the failed open may leave a record.
  EXPECT_TRUE(o.opener.opened.empty());

  // The scheme is checked before the opener is looked for: without an opener, a file: address
  // still gets the scope refusal.
  Opener none(false);
  EXPECT_EQ(none.open(Json{{"url", "https://example.org/"}}).error,
            "The opener plug-in has no url opener in this build");
  EXPECT_EQ(none.open(Json{{"url", "file:///etc/passwd"}}).error,
            "The opener only opens http:, https:, mailto: and tel: addresses, not file:///etc/passwd");
}
