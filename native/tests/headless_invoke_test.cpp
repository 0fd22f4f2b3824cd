/*
 * Runs bridge commands without a window, the way the command line does, and checks output text and
 * exit codes. Words are parsed into options, a simulated line input feeds the host's loop, and
 * run_headless_invoke dispatches the commands and writes to string streams. With a command among
 * the words that one command runs; without one, each input line is a JSON request and gets a JSON
 * result line. The host outlives a single run, so state such as a detached window carries over
 * between commands.
 */
#include "app/headless_invoke.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/sim/sim_line_input.h"
#include "test_host.h"

using hushwave::Json;
using hushwave::app::parse_invoke_options;
using hushwave::app::run_headless_invoke;

namespace {

struct Run {
  int code;
  std::string out;
  std::string err;
};

// The words must parse, since value() is taken unchecked; usage errors are tested on
// parse_invoke_options directly. `input` matters when the words name no command.
Run invoke(hushwave::testing::TestHost& host, const std::vector<std::string>& words, const std::string& input = "") {
  auto options = parse_invoke_options(words).value();
  hushwave::platform::sim::SimLineInput in(host.loop, input);
  std::ostringstream out, err;
  int code = run_headless_invoke(options, host.dispatcher, host.loop, in, out, err);
  return {code, out.str(), err.str()};
}

std::vector<Json> lines(const std::string& text) {
  std::vector<Json> result;
  std::istringstream in(text);
  // Json::parse throws on a line that is not JSON, so a stray line in the output fails the test.
  for (std::string line; std::getline(in, line);) result.push_back(Json::parse(line));
  return result;
}

}  // namespace

TEST(HeadlessInvoke, OneCommandPrintsItsValueOrItsErrorWithNonZeroExit) {
  hushwave::testing::TestHost host;
  auto ok = invoke(host, {"plugin:app|version"});
  EXPECT_EQ(ok.code, 0);
  // The value is printed as JSON, hence the quotes around the version.
  EXPECT_EQ(ok.out, "\"" HUSHWAVE_VERSION "\"\n");
  auto bad = invoke(host, {"no_such_command", "{}"});
  EXPECT_NE(bad.code, 0);
  EXPECT_EQ(bad.err, "Unknown command: no_such_command\n");
  auto bad_json = invoke(host, {"detach_window", "{oops"});
  // Arguments that cannot be parsed end with code 2.
  EXPECT_EQ(bad_json.code, 2);
}

TEST(HeadlessInvoke, LinesRunInOrderWithOneResultLineEach) {
  hushwave::testing::TestHost host;
  auto run = invoke(host, {},
                    "{\"cmd\":\"detach_window\",\"args\":{}}\n"
                    "not json\n"
                    "\n"
                    "{\"cmd\":\"is_window_detached\"}\n"
                    "{\"cmd\":\"no_such_command\",\"args\":{}}\n");
  auto out = lines(run.out);
  // Five input lines give four results: the blank one is skipped, while "not json" gets a failed
  // result of its own.
  ASSERT_EQ(out.size(), 4u) << run.out;
  EXPECT_EQ(out[0], (Json{{"cmd", "detach_window"}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(out[1]["ok"], false);
  // True because the first line detached the window; the bad line in between did not stop the run.
  EXPECT_EQ(out[2]["value"], true);
  EXPECT_EQ(out[3], (Json{{"cmd", "no_such_command"}, {"ok", false}, {"error", "Unknown command: no_such_command"}}));
  // One failed line is enough for a non-zero exit, even though others succeeded.
  EXPECT_EQ(run.code, 1);
}

TEST(HeadlessInvoke, ChannelArgumentsStreamTheirMessagesAsLines) {
  hushwave::testing::TestHost host;
  host.dispatcher.add_command("count_to_three", [&](const hushwave::bridge::Args& args) {
    auto channel = args.channel("channel");
    for (int i = 1; i <= 3; ++i) {
      // The channel is captured by value, so it is still alive when the timer fires after the
      // handler has returned.
      host.loop.post_after(std::chrono::milliseconds(100 * i), [channel, i] { channel->send(Json::array({i, i})); });
    }
    return hushwave::bridge::Reply::success("started");
  });
  // The "$channel" string marks where the run puts a channel of its own. The reply comes before
  // the first message, so --for 1 keeps the run going past the last one, due at 300 ms.
  auto run = invoke(host, {"count_to_three", R"({"channel":"$channel"})", "--for", "1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "\"started\"\n[1,1]\n[2,2]\n[3,3]\n");
}

// Captured sound goes onto a channel's byte stream; a headless run prints each block as a line of
// JSON numbers, a non-finite sample as null, in order, also when sent from another thread.
TEST(HeadlessInvoke, ChannelByteSendsPrintAsSampleBlockLines) {
  hushwave::testing::TestHost host;
  host.dispatcher.add_command("send_blocks", [](const hushwave::bridge::Args& args) {
    // The thread is joined before the handler returns, so both blocks are sent before the reply
    // exists. The reply's null is nevertheless printed first, and no --for is needed for the
    // blocks to appear.
    std::thread([channel = args.channel("channel")] {
      const float first[] = {0.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
      const float second[] = {0.1f, 3e-8f};
      EXPECT_TRUE(channel->send_bytes(first, sizeof first));
      EXPECT_TRUE(channel->send_bytes(second, sizeof second));
    }).join();
    return hushwave::bridge::Reply::success();
  });
  auto run = invoke(host, {"send_blocks", R"({"channel":"$channel"})"});
  EXPECT_EQ(run.code, 0);
  // Samples print in their short float form: 0.1f widened to double would read
  // 0.10000000149011612.
  EXPECT_EQ(run.out, "null\n[0.5,-0.25,null,1]\n[0.1,3e-08]\n");
}

TEST(HeadlessInvoke, UsageErrors) {
  // In order: a word too many, --for without its value, a negative time, and a number with
  // trailing text, which must not be read as 2.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"a", "{}", "extra"}, {"a", "--for"}, {"a", "--for", "-1"}, {"a", "--for", "2x"}}) {
    auto parsed = parse_invoke_options(words);
    ASSERT_FALSE(parsed) << words.back();
    EXPECT_TRUE(parsed.error().starts_with("usage: hushwave invoke")) << parsed.error();
  }
  auto ok = parse_invoke_options({"--for", "2.5"}).value();
  // No command among the words selects the mode that reads requests from the input.
  EXPECT_FALSE(ok.command);
  EXPECT_DOUBLE_EQ(ok.keep_alive_seconds, 2.5);
}

// Up to a year is kept as given (the loop waits past its timers' 2^32 ms in slices); anything
// longer or not a number is bad usage rather than a wait that wraps round to nothing.
TEST(HeadlessInvoke, ForTakesUpToAYear) {
  struct Case {
    const char* value;
    std::optional<double> seconds;  // none: the usage text
  };
  // 4294967.3 s is 4294967300 ms, just past 2^32 = 4294967296. The upper bound is 365 × 86400 =
  // 31536000 s, itself included. 1e400 does not fit a double, and nan fails every ordered
  // comparison, so a plain "too large" test would let it through.
  for (const auto& [value, seconds] : std::vector<Case>{{"0", 0.0},
                                                        {"4294967.3", 4294967.3},
                                                        {"31536000", 31536000.0},
                                                        {"31536000.5", std::nullopt},
                                                        {"1e300", std::nullopt},
                                                        {"1e400", std::nullopt},
                                                        {"inf", std::nullopt},
                                                        {"nan", std::nullopt},
                                                        {"-0.001", std::nullopt}}) {
    auto parsed = parse_invoke_options({"a", "--for", value});
    if (seconds) {
      ASSERT_TRUE(parsed) << value << ": " << parsed.error();
      EXPECT_DOUBLE_EQ(parsed->keep_alive_seconds, *seconds) << value;
    } else {
      ASSERT_FALSE(parsed) << value;
      EXPECT_TRUE(parsed.error().starts_with("usage: hushwave invoke")) << value << ": " << parsed.error();
    }
  }
}

TEST(HeadlessInvoke, NothingReachesTheRunAfterItReturns) {
  hushwave::testing::TestHost host;
  auto options = parse_invoke_options({}).value();
  // The exit request comes first, with two more lines behind it that could still run or print if
  // the run stayed attached to the loop.
  hushwave::platform::sim::SimLineInput in(host.loop,
                                           "{\"cmd\":\"plugin:process|exit\",\"args\":{\"code\":3}}\n"
                                           "{\"cmd\":\"is_window_detached\"}\n"
                                           "{\"cmd\":\"detach_window\"}\n");
  std::ostringstream out, err;
  // The exit code asked for by the page's command becomes the result of the run.
  EXPECT_EQ(run_headless_invoke(options, host.dispatcher, host.loop, in, out, err), 3);
  auto printed = out.str();
  // The streams and the input are still alive here, so a late write would show up as extra text in
  // `out`.
  host.loop.run_until_idle();  // what the run left queued: replies and lines
  EXPECT_EQ(out.str(), printed);
  // The exit request itself still gets its result line before the run ends.
  EXPECT_EQ(lines(printed).front(), (Json{{"cmd", "plugin:process|exit"}, {"ok", true}, {"value", nullptr}}));
}

TEST(HeadlessInvoke, InputNestedTooDeeplyIsRefusedInBothModes) {
  hushwave::testing::TestHost host;
  // Builds `levels` empty arrays inside each other: 2 gives "[[]]".
  auto arrays = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // Arguments: the object of the request counts as the first level.
  auto deep_args = "{\"a\":" + arrays(100000) + "}";
  auto one_command = invoke(host, {"detach_window", deep_args});
  EXPECT_EQ(one_command.code, 2);
  EXPECT_EQ(one_command.err, "Invalid JSON arguments: nested deeper than 256 levels\n");
  // One object and 255 arrays make 256 levels, exactly the limit.
  EXPECT_EQ(invoke(host, {"detach_window", "{\"a\":" + arrays(255) + "}"}).code, 0);

  // In line mode the request object and the args object take two levels, so 254 arrays reach 256
  // and pass, while 255 make 257 and are refused.
  auto run =
      invoke(host, {},
             "{\"cmd\":\"detach_window\",\"args\":{\"a\":" + arrays(254) + "}}\n" +
                 "{\"cmd\":\"detach_window\",\"args\":{\"a\":" + arrays(255) + "}}\n" +
                 "{\"cmd\":\"detach_window\",\"args\":" + deep_args + "}\n" + "{\"cmd\":\"is_window_detached\"}\n");
  auto out = lines(run.out);
  ASSERT_EQ(out.size(), 4u) << run.out.substr(0, 500);
  EXPECT_EQ(out[0]["ok"], true);
  // `cmd` is empty because the whole line is refused before a command name is taken from it.
  const Json refused{{"cmd", ""}, {"ok", false}, {"error", "Invalid request: nested deeper than 256 levels"}};
  EXPECT_EQ(out[1], refused);
  EXPECT_EQ(out[2], refused);
  // The refused lines did not end the run, and the first line's detach took effect.
  EXPECT_EQ(out[3]["value"], true);
}
