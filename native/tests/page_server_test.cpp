// The bridge's side of the page: commands, channels and events as the web view carries them.
#include "bridge/page_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_event_loop.h"
#include "tests/nested_json.h"

using hushwave::Json;
using hushwave::bridge::Args;
using hushwave::bridge::Reply;

namespace {

// Keeps each script's text in the order received instead of running it, so a test can compare
// exactly what the page was handed.
struct RecordingPage final : hushwave::platform::PageScripts {
  std::vector<std::string> scripts;
  void run_script(const std::string& script) override { scripts.push_back(script); }
};

struct Server {
  hushwave::platform::sim::SimEventLoop loop;
  hushwave::bridge::WorkerPool pool{1};
  hushwave::bridge::Dispatcher dispatcher{loop, pool, [](std::string_view, std::string_view) { return false; }};
  hushwave::bridge::HostEvents events{loop, hushwave::bridge::host_event_registry()};
  hushwave::bridge::BinaryRoutes routes{loop, pool, events};
  hushwave::bridge::PageServer server{loop, dispatcher, hushwave::bridge::AssetBundle{}, routes, events};
  RecordingPage page;

  // The constructor body runs after all members are built, so page already exists here although it
  // is declared after server.
  Server() { server.attach(&page); }

  std::pair<bool, std::string> message(const std::string& json_text) {
    std::optional<std::pair<bool, std::string>> answer;
    server.message(json_text, [&](bool ok, std::string text) { answer.emplace(ok, std::move(text)); });
    // The answer may take several turns of the loop. After an empty turn the pool thread gets a
    // chance to finish its part.
    while (!answer) {
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
    return *answer;
  }
};

Json progress(const char* id) { return Json{{"requestId", id}, {"route", "echo"}, {"progress", 1}}; }

}  // namespace

TEST(PageServer, MessagesAreAnsweredWithJsonTextOrTheErrorText) {
  Server s;
  s.dispatcher.add_command("double",
                           [](const Args& args) { return Reply::success(args.required<std::int64_t>("n") * 2); });
  // Success without a value still has to answer with valid JSON, hence the "null" expected below.
  s.dispatcher.add_command("nothing", [](const Args&) { return Reply::success(); });
  struct Case {
    const char* message;
    bool ok;
    const char* answer;
  };
  // The last two messages fail before any command is looked up: one is not JSON, the other has no
  // `cmd`.
  const Case cases[] = {
      {R"({"cmd":"double","args":{"n":21}})", true, "42"},
      {R"({"cmd":"nothing"})", true, "null"},
      {R"({"cmd":"double","args":{}})", false, "invalid args `n` for command `double`: is missing"},
      {R"({"cmd":"missing"})", false, "Unknown command: missing"},
      {"{", false, "Invalid request: not valid JSON"},
      {R"({"args":{}})", false, "Invalid request: `cmd` must be a non-empty string"},
  };
  for (const auto& c : cases) {
    auto [ok, answer] = s.message(c.message);
    EXPECT_EQ(ok, c.ok) << c.message;
    EXPECT_EQ(answer, c.answer) << c.message;
  }
}

TEST(PageServer, MessagesNestedTooDeeplyAreRefusedBeforeTheyAreParsed) {
  Server s;
  s.dispatcher.add_command("echo", [](const Args& args) { return Reply::success(*args.optional<Json>("v")); });
  const std::string too_deep = "Invalid request: nested deeper than 256 levels";
  // The request object and its args count towards the limit: 254 + 2 = 256 levels pass and 255 + 2
  // = 257 are refused, for arrays and objects alike. 100000 levels could exhaust the stack of a
  // parser that recurses, so the refusal has to come first.
  struct Case {
    std::size_t levels;  // of the value, inside the request's object and its args (two more)
    bool objects;
    bool ok;
  };
  const Case cases[] = {{254, false, true}, {254, true, true},      {255, false, false},
                        {255, true, false}, {100000, false, false}, {100000, true, false}};
  for (const auto& c : cases) {
    auto value = hushwave::testing::nested_json(c.levels, c.objects);
    auto [ok, answer] = s.message(R"({"cmd":"echo","args":{"v":)" + value + "}}");
    EXPECT_EQ(ok, c.ok) << c.levels << (c.objects ? " objects" : " arrays");
    EXPECT_EQ(answer, c.ok ? value : too_deep) << c.levels << (c.objects ? " objects" : " arrays");
  }
  // Brackets inside strings, escaped quotes included, are text, not nesting.
  auto text = "\\\"" + std::string(1000, '[') + std::string(1000, '{');
  // The text opens with an escaped quote. A depth check that took it for the end of the string
  // would count the 2000 brackets after it and refuse the request.
  auto [ok, answer] = s.message(R"({"cmd":"echo","args":{"v":")" + text + "\"}}");
  EXPECT_TRUE(ok) << answer;
  EXPECT_EQ(answer, "\"" + text + "\"");
}

TEST(PageServer, ChannelMessagesBecomeOrderedScriptsForThePage) {
  Server s;
  s.dispatcher.add_command("stream", [](const Args& args) {
    // The argument {"$channel":7} turns into an object to send on, and its id, 7, comes back as
    // the first argument of each script.
    auto channel = args.channel("channel");
    channel->send(Json{1, 2});
    channel->send(Json("x\"y"));
    return Reply::success();
  });
  ASSERT_TRUE(s.message(R"({"cmd":"stream","args":{"channel":{"$channel":7}}})").first);
  // The command's answer may arrive before its channel messages have become scripts, so the loop
  // is drained before they are compared.
  s.loop.run_until_idle();
  // This test never calls set_page_loaded(true): channel messages reach an attached page without
  // it, unlike the events in the next test. The && guard makes a script do nothing where the page
  // has not defined the function.
  EXPECT_EQ(s.page.scripts,
            (std::vector<std::string>{"window.__hushwaveChannel&&window.__hushwaveChannel(7,[1,2])",
                                      R"(window.__hushwaveChannel&&window.__hushwaveChannel(7,"x\"y"))"}));
}

TEST(PageServer, EventsWaitForTheLoadedPageAndPauseDuringAReload) {
  Server s;
  // emit() reports success although no script can run yet, because the event is held for the page
  // and not dropped.
  ASSERT_TRUE(s.events.emit("route-progress", progress("a")));
  s.loop.run_until_idle();
  EXPECT_TRUE(s.page.scripts.empty());  // the page's scripts have not run yet

  s.server.set_page_loaded(true);
  s.loop.run_until_idle();
  const std::string a =
      R"(window.__hushwaveEvent&&window.__hushwaveEvent("route-progress",{"requestId":"a","route":"echo","progress":1}))";
  EXPECT_EQ(s.page.scripts, (std::vector<std::string>{a}));

  s.server.set_page_loaded(false);
  ASSERT_TRUE(s.events.emit("route-progress", progress("b")));
  s.loop.run_until_idle();
  // Still only the script for "a": the event for "b" waits for the reload to finish.
  EXPECT_EQ(s.page.scripts.size(), 1u);
  s.server.set_page_loaded(true);
  s.loop.run_until_idle();
  ASSERT_EQ(s.page.scripts.size(), 2u);
  EXPECT_NE(s.page.scripts[1].find(R"("requestId":"b")"), std::string::npos);

  // A view that goes away takes no more scripts, even from channels still in flight.
  s.server.attach(nullptr);
  // The last set_page_loaded() call said true, so it is the detached view that keeps "c" from
  // becoming a script. emit() succeeds all the same.
  ASSERT_TRUE(s.events.emit("route-progress", progress("c")));
  s.loop.run_until_idle();
  EXPECT_EQ(s.page.scripts.size(), 2u);
}
