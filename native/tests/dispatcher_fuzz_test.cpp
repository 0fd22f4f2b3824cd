// Malformed requests and wrong argument types: every one is answered with an error text.
#include <gtest/gtest.h>

#include <random>

#include "bridge/request.h"
#include "test_host.h"

using hushwave::Json;
using hushwave::testing::TestHost;

namespace {

Json random_value(std::mt19937& rng, int depth) {
  switch (rng() % (depth > 2 ? 6 : 8)) {
    case 0:
      return nullptr;
    case 1:
      return rng() % 2 == 0;
    case 2:
      return static_cast<int>(rng() % 2000) - 1000;
    case 3:
      return std::uniform_real_distribution<double>(-1e12, 1e12)(rng);
    case 4:
      return std::string(rng() % 5, static_cast<char>('a' + rng() % 26));
    case 5:
      return Json{{"$channel", rng() % 4}};
    case 6: {
      Json a = Json::array();
      for (unsigned i = rng() % 4; i > 0; --i) a.push_back(random_value(rng, depth + 1));
      return a;
    }
    default: {
      Json o = Json::object();
      for (unsigned i = rng() % 4; i > 0; --i) o[std::to_string(rng() % 5)] = random_value(rng, depth + 1);
      return o;
    }
  }
}

}  // namespace

TEST(DispatcherFuzz, MalformedRequestTextIsAnErrorNeverACrash) {
  const char* texts[] = {"",
                         "{",
                         "null",
                         "[]",
                         "42",
                         "\"cmd\"",
                         "{\"cmd\":5}",
                         "{\"cmd\":\"\"}",
                         "{\"cmd\":null,\"args\":{}}",
                         "{\"args\":{}}",
                         "{\"cmd\":[\"a\"]}",
                         "\xff\xfe"};
  for (const char* text : texts) {
    auto parsed = hushwave::bridge::parse_request_text(std::string_view(text));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
  }
}

TEST(DispatcherFuzz, RandomArgumentsToEveryCommandAreAnsweredWithValueOrErrorText) {
  TestHost host;
  const char* names[] = {"is_window_detached", "detach_window",       "attach_window",      "plugin:app|version",
                         "plugin:app|name",    "plugin:process|exit", "plugin:window|hide", "no_such_command"};
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    const char* name = names[rng() % std::size(names)];
    if (std::string(name) == "plugin:process|exit") continue;  // would end the loop; covered below
    Json args = random_value(rng, 0);
    auto reply = host.call(name, args);
    if (!reply.ok) {
      EXPECT_FALSE(reply.error.empty()) << name << ' ' << args.dump();
    }
    if (!args.is_object() && !args.is_null()) {
      EXPECT_FALSE(reply.ok) << name << ' ' << args.dump();
    }
  }
}

TEST(DispatcherFuzz, ExitCodeIsCheckedBeforeAnythingHappens) {
  TestHost host;
  for (const Json& args : {Json{{"code", "1"}}, Json{{"code", 1.5}}, Json{{"code", -1}}, Json{{"code", 256}}}) {
    EXPECT_FALSE(host.call("plugin:process|exit", args).ok) << args.dump();
  }
}
