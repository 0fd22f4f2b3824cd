/*
 * Checks how the dispatcher matches names, asks for permission, picks a thread and delivers
 * exactly one reply per request. Each test builds its own host, adds the handlers it needs and
 * then sends commands; handlers have to be added first, because the first dispatch closes
 * registration. Most tests use `host.call` and look at the reply it returns. Where the moment or
 * thread of the answer matters, they dispatch directly and run the loop themselves.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "test_host.h"

using hushwave::Json;
using hushwave::bridge::Reply;
using hushwave::bridge::RunOn;
using hushwave::testing::TestHost;

TEST(Dispatcher, HostCommandsMatchExactly) {
  TestHost host;
  EXPECT_TRUE(host.call("is_window_detached").ok);
  // Near misses in case, spacing and style; the error repeats the name untouched, trailing space
  // included.
  for (const char* name : {"Is_Window_Detached", "IS_WINDOW_DETACHED", "is_window_detached ", "isWindowDetached"}) {
    auto reply = host.call(name);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.error, std::string("Unknown command: ") + name);
  }
}

TEST(Dispatcher, PluginCommandsFollowThePermissionTable) {
  TestHost host;
  auto version = host.call("plugin:app|version");
  ASSERT_TRUE(version.ok) << version.error;
  EXPECT_EQ(version.value, HUSHWAVE_VERSION);

  struct Case {
    const char* name;
    const char* error;
  };
  // The first five names are well formed and fall to the permission check, which does not reveal
  // whether such a plug-in exists. The last three fail earlier on their shape: no bar, an empty
  // plug-in name, and two bars.
  const Case refused[] = {
      {"plugin:window|set_size", "Command plugin:window|set_size not allowed by the main window's permissions"},
      {"plugin:global-shortcut|is_registered",
       "Command plugin:global-shortcut|is_registered not allowed by the main window's permissions"},
      {"plugin:nosuch|thing", "Command plugin:nosuch|thing not allowed by the main window's permissions"},
      {"plugin:App|version", "Command plugin:App|version not allowed by the main window's permissions"},
      {"plugin:app|bundle_type", "Command plugin:app|bundle_type not allowed by the main window's permissions"},
      {"plugin:app", "Invalid plug-in command name: plugin:app"},
      {"plugin:|version", "Invalid plug-in command name: plugin:|version"},
      {"plugin:app|version|x", "Invalid plug-in command name: plugin:app|version|x"},
  };
  for (const auto& c : refused) {
    auto reply = host.call(c.name);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.error, c.error);
  }

  // Permitted but registered by no subsystem.
  hushwave::bridge::Dispatcher permissive{host.loop, host.pool,
                                          [](std::string_view, std::string_view) { return true; }};
  std::optional<Reply> missing;
  // This dispatcher permits everything but has no commands, so the request passes the permission
  // check and fails at the lookup.
  permissive.dispatch({"plugin:app|bundle_type", Json::object()}, {}, [&](Reply r) { missing = std::move(r); });
  host.loop.run_until_idle();
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->error, "Command plugin:app|bundle_type is not available in this build");
}

TEST(Dispatcher, BlockingCommandsRunOffTheMainThreadAndReplyOnIt) {
  TestHost host;
  auto main_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  host.dispatcher.add_command(
      "slow",
      [&](const hushwave::bridge::Args&) {
        // Written on the worker and read only after the reply is back, so the two accesses cannot
        // overlap.
        ran_on = std::this_thread::get_id();
        return Reply::success(42);
      },
      RunOn::Worker);
  auto reply = host.call("slow");
  EXPECT_EQ(reply.value, 42);
  EXPECT_NE(ran_on, main_thread);
}

TEST(Dispatcher, HandlerExceptionsBecomeErrorTexts) {
  TestHost host;
  host.dispatcher.add_command("throws",
                              [](const hushwave::bridge::Args&) -> Reply { throw std::runtime_error("disk on fire"); });
  // An `int` carries no message, so the reply can only name the command.
  host.dispatcher.add_command("throws_other", [](const hushwave::bridge::Args&) -> Reply { throw 7; });
  EXPECT_EQ(host.call("throws").error, "Command throws failed: disk on fire");
  EXPECT_EQ(host.call("throws_other").error, "Command throws_other failed");
}

TEST(Dispatcher, RepliesArriveAfterDispatchReturns) {
  TestHost host;
  bool replied = false;
  host.dispatcher.dispatch({"is_window_detached", Json::object()}, {}, [&](Reply) { replied = true; });
  EXPECT_FALSE(replied);  // never re-entrant into the caller
  host.loop.run_until_idle();
  EXPECT_TRUE(replied);
}

TEST(Dispatcher, AsyncCommandsAnswerOnceOnTheLoopWhateverThreadResponds) {
  TestHost host;
  // Declared after `host`, so on an early exit it is joined before the host is destroyed.
  std::jthread responder_thread;
  host.dispatcher.add_async_command("later",
                                    [&](const hushwave::bridge::Args& args, hushwave::bridge::Respond respond) {
                                      // Decoded before the thread starts, so a bad `n` is refused
                                      // without one.
                                      auto n = args.required<std::int64_t>("n");
                                      responder_thread = std::jthread([respond, n] {
                                        respond(Reply::success(n * 2));
                                        respond(Reply::failure("second answer"));
                                      });
                                    });
  // Returns without calling or keeping `respond`, so no answer can come later and the dispatcher
  // has to supply one.
  host.dispatcher.add_async_command("drops", [](const hushwave::bridge::Args&, hushwave::bridge::Respond) {});
  host.dispatcher.add_async_command("throws", [](const hushwave::bridge::Args&, hushwave::bridge::Respond) {
    throw std::runtime_error("no socket");
  });

  auto main_thread = std::this_thread::get_id();
  std::thread::id done_on;
  std::optional<Reply> later;
  int answers = 0;
  host.dispatcher.dispatch({"later", Json{{"n", 21}}}, {}, [&](Reply r) {
    done_on = std::this_thread::get_id();
    ++answers;
    later = std::move(r);
  });
  while (!later) {
    if (host.loop.run_until_idle() == 0) std::this_thread::yield();
  }
  // After the join the second `respond` has been made, so running the loop once more would deliver
  // a second answer if one were let through. Without the join the count could be read too early.
  responder_thread.join();
  host.loop.run_until_idle();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(later->value, 42);
  EXPECT_EQ(done_on, main_thread);

  EXPECT_EQ(host.call("later", Json{{"n", "x"}}).error, "invalid args `n` for command `later`: expected an integer");
  EXPECT_EQ(host.call("drops").error, "Command drops ended without an answer");
  EXPECT_EQ(host.call("throws").error, "Command throws failed: no socket");
}

TEST(DispatcherDeathTest, RegisteringAfterTheFirstDispatchEndsTheProcess) {
  // This style starts the test program afresh for the child instead of only forking, which matters
  // in a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The host is created inside the dying statement, so it lives in the child process; its first
  // call is what closes registration.
  auto register_late = [](bool async) {
    TestHost host;
    host.call("is_window_detached");
    if (async) {
      host.dispatcher.add_async_plugin_command("late", "async",
                                               [](const hushwave::bridge::Args&, hushwave::bridge::Respond) {});
    } else {
      host.dispatcher.add_command("late", [](const hushwave::bridge::Args&) { return Reply::success(); });
    }
  };
  EXPECT_DEATH(register_late(false), "command late registered after the first dispatch");
  // The expected text is a regular expression, so the bar is escaped to match itself and not to
  // mean "or".
  EXPECT_DEATH(register_late(true), "command plugin:late\\|async registered after the first dispatch");
}
