/*
 * Checks how a command's JSON arguments become typed C++ values. Each reader is built from a
 * command name and a JSON value, and values are then pulled out by key as required, optional or
 * channel. A refused value surfaces as an ArgumentError, whose text can name both the key and the
 * command. Channel arguments also need the resolver passed as third constructor argument, which
 * maps an id to a live channel.
 */
#include "bridge/args.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_event_loop.h"

using hushwave::Json;
using hushwave::bridge::Args;
using hushwave::bridge::ArgumentError;

TEST(Args, DecodesEachTypeStrictly) {
  Args args("cmd", Json{{"s", "x"}, {"b", true}, {"n", 2.5}, {"i", 7}, {"f", 3.0}, {"a", {1, 2.5}}, {"nil", nullptr}});
  EXPECT_EQ(args.required<std::string>("s"), "x");
  EXPECT_TRUE(args.required<bool>("b"));
  EXPECT_DOUBLE_EQ(args.required<double>("n"), 2.5);
  EXPECT_EQ(args.required<std::int64_t>("i"), 7);
  EXPECT_EQ(args.required<std::int64_t>("f"), 3);  // JavaScript sends whole numbers as doubles too
  EXPECT_EQ(args.required<std::vector<double>>("a"), (std::vector<double>{1, 2.5}));
  EXPECT_FALSE(args.optional<std::string>("nil"));  // null counts as absent
  EXPECT_FALSE(args.optional<bool>("absent"));
}

TEST(Args, WrongTypesAndMissingKeysAreErrorTexts) {
  // 2.5 has a fraction, while 1e300 is whole but far beyond 64 bits; both must end in the same
  // integer error instead of being cut to fit.
  Args args("start_capture", Json{{"targetId", 5}, {"f", 2.5}, {"big", 1e300}, {"arr", {1, "x"}}});
  struct Case {
    std::function<void()> call;
    std::string expected;
  };
  std::vector<Case> cases{
      {[&] { args.required<std::string>("targetId"); },
       "invalid args `targetId` for command `start_capture`: expected a string"},
      {[&] { args.required<std::string>("channel"); },
       "invalid args `channel` for command `start_capture`: is missing"},
      {[&] { args.required<bool>("targetId"); }, "expected a boolean"},
      {[&] { args.required<std::int64_t>("f"); }, "expected an integer"},
      {[&] { args.required<std::int64_t>("big"); }, "expected an integer"},
      {[&] { args.required<std::vector<double>>("arr"); }, "expected an array of numbers"},
      {[&] { args.channel("targetId"); }, "expected a channel"},
      {[&] { args.channel("nope"); }, "is missing"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Without this line a call that wrongly succeeds would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.expected;
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(Args, NonObjectArgumentsAreRefusedAndNullMeansNone) {
  EXPECT_THROW(Args("x", Json::array()), ArgumentError);
  EXPECT_THROW(Args("x", Json("text")), ArgumentError);
  EXPECT_NO_THROW(Args("x", Json(nullptr)));
}

TEST(Args, ChannelsResolveThroughTheTransport) {
  hushwave::platform::sim::SimEventLoop loop;
  auto known = std::make_shared<hushwave::bridge::Channel>(4, loop, [](auto, const auto&) {});
  // Id 4 resolves and id 9 gives null, which has to become an ArgumentError rather than a null
  // channel in the caller's hands.
  Args args("start_capture", Json{{"channel", {{"$channel", 4}}}, {"other", {{"$channel", 9}}}},
            [&](std::uint64_t id) { return id == 4 ? known : nullptr; });
  EXPECT_EQ(args.channel("channel"), known);
  EXPECT_THROW(args.channel("other"), ArgumentError);
}
