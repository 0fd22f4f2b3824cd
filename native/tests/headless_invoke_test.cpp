#include "app/headless_invoke.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_host.h"

using hushwave::Json;
using hushwave::app::InvokeOptions;
using hushwave::app::parse_invoke_options;
using hushwave::app::run_headless_invoke;

namespace {

struct Run {
  int code;
  std::string out;
  std::string err;
};

Run invoke(hushwave::testing::TestHost& host, const std::vector<std::string>& words, const std::string& input = "") {
  auto options = std::get<InvokeOptions>(parse_invoke_options(words));
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = run_headless_invoke(options, host.dispatcher, host.loop, in, out, err);
  return {code, out.str(), err.str()};
}

std::vector<Json> lines(const std::string& text) {
  std::vector<Json> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(Json::parse(line));
  return result;
}

}  // namespace

TEST(HeadlessInvoke, OneCommandPrintsItsValueOrItsErrorWithNonZeroExit) {
  hushwave::testing::TestHost host;
  auto ok = invoke(host, {"plugin:app|version"});
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, "\"0.5.0\"\n");
  auto bad = invoke(host, {"no_such_command", "{}"});
  EXPECT_NE(bad.code, 0);
  EXPECT_EQ(bad.err, "Unknown command: no_such_command\n");
  auto bad_json = invoke(host, {"detach_window", "{oops"});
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
  ASSERT_EQ(out.size(), 4u) << run.out;
  EXPECT_EQ(out[0], (Json{{"cmd", "detach_window"}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(out[1]["ok"], false);
  EXPECT_EQ(out[2]["value"], true);
  EXPECT_EQ(out[3], (Json{{"cmd", "no_such_command"}, {"ok", false}, {"error", "Unknown command: no_such_command"}}));
  EXPECT_EQ(run.code, 1);
}

TEST(HeadlessInvoke, ChannelArgumentsStreamTheirMessagesAsLines) {
  hushwave::testing::TestHost host;
  host.dispatcher.add_command("count_to_three", [&](const hushwave::bridge::Args& args) {
    auto channel = args.channel("channel");
    for (int i = 1; i <= 3; ++i) {
      host.loop.post_after(std::chrono::milliseconds(100 * i), [channel, i] { channel->send(Json::array({i, i})); });
    }
    return hushwave::bridge::Reply::success("started");
  });
  auto run = invoke(host, {"count_to_three", R"({"channel":"$channel"})", "--for", "1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "\"started\"\n[1,1]\n[2,2]\n[3,3]\n");
}

TEST(HeadlessInvoke, UsageErrors) {
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_invoke_options({"a", "{}", "extra"})));
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_invoke_options({"a", "--for"})));
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_invoke_options({"a", "--for", "-1"})));
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_invoke_options({"a", "--for", "2x"})));
  auto ok = std::get<InvokeOptions>(parse_invoke_options({"--for", "2.5"}));
  EXPECT_FALSE(ok.command);
  EXPECT_DOUBLE_EQ(ok.keep_alive_seconds, 2.5);
}
