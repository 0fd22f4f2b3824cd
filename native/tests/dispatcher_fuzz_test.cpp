// Malformed requests and wrong argument types: every one is answered with an error text.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <random>

#include "bridge/channel.h"
#include "bridge/request.h"
#include "network/http_plugin.h"
#include "test_host.h"

using hushwave::Json;
using hushwave::testing::TestHost;

namespace {

// Builds any JSON value. Arrays and objects are drawn only at depths 0 to 2; from depth 3 on the
// choice shrinks to the six kinds that do not recurse, which bounds the nesting.
Json random_value(std::mt19937& rng, int depth) {
  switch (rng() % (depth > 2 ? 6 : 8)) {
    case 0:
      return nullptr;
    case 1:
      return rng() % 2 == 0;
    case 2:
      return static_cast<int>(rng() % 2000) - 1000;
    case 3:
      // The standard does not fix this distribution's algorithm, so a seed repeats the same values
      // only with the same standard library.
      return std::uniform_real_distribution<double>(-1e12, 1e12)(rng);
    case 4:
      return std::string(rng() % 5, static_cast<char>('a' + rng() % 26));
    case 5:
      // The shape of a channel handle, with ids 0 to 3, so that a real id such as 1 turns up among
      // unknown ones.
      return Json{{"$channel", rng() % 4}};
    case 6: {
      // Started as an explicit array, so that zero elements give `[]` and not null; the object
      // below is started the same way.
      Json a = Json::array();
      for (unsigned i = rng() % 4; i > 0; --i) a.push_back(random_value(rng, depth + 1));
      return a;
    }
    default: {
      Json o = Json::object();
      // Keys are "0" to "4", and a repeated key overwrites the earlier value, so the object can
      // end up smaller than the count drawn.
      for (unsigned i = rng() % 4; i > 0; --i) o[std::to_string(rng() % 5)] = random_value(rng, depth + 1);
      return o;
    }
  }
}

}  // namespace

TEST(DispatcherFuzz, MalformedRequestTextIsAnErrorNeverACrash) {
  // Two kinds of bad text: some is not JSON at all, such as the empty text, a lone brace or
  // invalid UTF-8; the rest parses, but is no object or has no usable text under `cmd`.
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
    ASSERT_FALSE(parsed) << text;
    EXPECT_FALSE(parsed.error().empty());
  }
}

TEST(DispatcherFuzz, RandomArgumentsToEveryCommandAreAnsweredWithValueOrErrorText) {
  // One host serves all rounds, so a command meets whatever state the earlier ones left.
  TestHost host;
  const char* names[] = {"is_window_detached", "detach_window",       "attach_window",      "plugin:app|version",
                         "plugin:app|name",    "plugin:process|exit", "plugin:window|hide", "no_such_command"};
  // The fixed seed makes a failing round repeatable. The skipped exit command still uses up its
  // round, so fewer than 400 calls are made.
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    const char* name = names[rng() % std::size(names)];
    if (std::string(name) == "plugin:process|exit") continue;  // would end the loop; covered below
    Json args = random_value(rng, 0);
    auto reply = host.call(name, args);
    if (!reply.ok) {
      EXPECT_FALSE(reply.error.empty()) << name << ' ' << args.dump();
    }
    // Arguments must be an object or null. A number, text, boolean or array is refused whichever
    // command it is sent to, the unknown one included.
    if (!args.is_object() && !args.is_null()) {
      EXPECT_FALSE(reply.ok) << name << ' ' << args.dump();
    }
  }
}

TEST(DispatcherFuzz, ExitCodeIsCheckedBeforeAnythingHappens) {
  TestHost host;
  // One code per rule: a text, a fraction, a negative number, and 256, the first value that does
  // not fit an exit status of 0 to 255.
  for (const Json& args : {Json{{"code", "1"}}, Json{{"code", 1.5}}, Json{{"code", -1}}, Json{{"code", 256}}}) {
    EXPECT_FALSE(host.call("plugin:process|exit", args).ok) << args.dump();
  }
}

namespace {

// Answers every fetch at once, from the loop like the real client, and counts what got through.
struct AnsweringHttpClient final : hushwave::platform::HttpClient {
  explicit AnsweringHttpClient(hushwave::platform::EventLoop& l) : loop(l) {}
  void fetch(hushwave::platform::HttpRequest, std::function<void(hushwave::platform::HttpResult)> done) override {
    ++fetched;
    // Posting keeps the answer from arriving inside `fetch`, so the caller has returned before
    // `done` runs.
    loop.post([done] { done(hushwave::platform::HttpResponse{200, {}, "{}"}); });
  }
  hushwave::platform::EventLoop& loop;
  // Raised when `fetch` is entered, so zero proves that no request got past the plug-in's checks.
  int fetched = 0;
};

// Every host command plus a network client, and one channel the page has opened (id 1).
struct FuzzHost : TestHost {
  // `loop` belongs to the base class and is therefore built before this member takes a reference
  // to it.
  AnsweringHttpClient client{loop};
  hushwave::bridge::ChannelPtr channel =
      std::make_shared<hushwave::bridge::Channel>(1, loop, [](std::uint64_t, const std::string&) {});

  // Adds the http plug-in while no command has been dispatched yet, as the dispatcher demands. The
  // scope given here is the one address the fetch arguments below are measured against.
  FuzzHost() {
    hushwave::network::register_http_plugin(dispatcher, &client,
                                            hushwave::network::HttpScope("https://config.example.com"));
  }

  // As TestHost::call, with a guard that turns a command that never answers into a failure
  // rather than a stuck run.
  std::optional<hushwave::bridge::Reply> answer(const std::string& cmd, const Json& args) {
    // Stays empty when the 30 seconds run out, so callers must check the result before reading the
    // reply. The deadline uses the steady clock, which changes to the system time do not move.
    std::optional<hushwave::bridge::Reply> reply;
    dispatcher.dispatch(
        {cmd, args}, [this](std::uint64_t id) { return id == 1 ? channel : nullptr; },
        [&](hushwave::bridge::Reply r) { reply = std::move(r); });
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reply && std::chrono::steady_clock::now() < give_up) {
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
    return reply;
  }
};

// The argument-taking commands, each with arguments it accepts and the JSON kind of each key.
struct Command {
  const char* name;
  // Every round starts from a copy of these arguments and changes one thing, so a refusal can be
  // traced to that change.
  Json valid;
  std::vector<std::pair<const char*, bool (*)(const Json&)>> keys;  // key, is its value well typed
  // Keys whose absence must be refused; a key in `keys` but not here may be left out.
  std::vector<const char*> required;
};

// For a value that is no object, `id` is simply the end iterator, and the test against `end` comes
// before any dereference. An id of 1.5 or "1" fails the integer check, and any id but 1 is unknown
// to the host.
bool is_channel_one(const Json& v) {
  auto id = v.is_object() ? v.find("$channel") : v.end();
  return id != v.end() && id->is_number_integer() && id->get<std::int64_t>() == 1;
}
// Null counts like a missing key for optional arguments.
bool is_optional_string(const Json& v) { return v.is_null() || v.is_string(); }
bool is_string(const Json& v) { return v.is_string(); }
// An empty array passes, since `all_of` holds for no elements; one null or nested array among the
// numbers fails it.
bool is_number_array(const Json& v) {
  return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& x) { return x.is_number(); });
}
bool is_object(const Json& v) { return v.is_object(); }
bool is_optional_text_map(const Json& v) {
  return v.is_null() || (v.is_object() && std::all_of(v.begin(), v.end(), [](const Json& x) { return x.is_string(); }));
}

// The predicates must agree with what the handlers decode: one that is too strict demands an error
// for input the command accepts, and one that is too lax lets a wrong type go unchecked. A new
// argument is only mutated once it is listed in `keys`.
std::vector<Command> argument_taking_commands() {
  return {
      {"start_capture",
       {{"channel", {{"$channel", 1}}}, {"targetId", "system"}},
       {{"channel", is_channel_one}, {"targetId", is_optional_string}},
       {"channel"}},
      {"push_native_output_samples", {{"samples", {0.1, -0.1}}}, {{"samples", is_number_array}}, {"samples"}},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com/config/stations.json"}, {"method", "GET"}, {"headers", Json::object()}},
       {{"url", is_string}, {"method", is_optional_string}, {"headers", is_optional_text_map}},
       {"url"}},
      {"plugin:notification|notify",
       {{"options", {{"title", "Break ready"}, {"body", "Your focus session ended."}}}},
       {{"options", is_object}},
       {"options"}},
  };
}

}  // namespace

TEST(DispatcherFuzz, ArgumentTakingCommandsDecodeEveryMutatedArgumentStrictly) {
  FuzzHost host;
  ASSERT_TRUE(host.answer("start_native_output_playback", Json::object())->ok);  // pushes reach a ring buffer
  const auto commands = argument_taking_commands();
  std::mt19937 rng(99);
  for (int round = 0; round < 1500; ++round) {
    const Command& command = commands[rng() % commands.size()];
    Json args = command.valid;
    std::string mutated;
    // Half of the draws replace a known key's value, a quarter remove a known key and a quarter
    // add an unknown one.
    switch (rng() % 4) {
      case 0:  // one known key gets any value
      case 1: {
        mutated = command.keys[rng() % command.keys.size()].first;
        // The random value can happen to be a proper one, such as `{"$channel": 1}`, which is why
        // the predicate decides below whether an error is due.
        args[mutated] = random_value(rng, 0);
        break;
      }
      case 2:  // one known key goes missing
        mutated = command.keys[rng() % command.keys.size()].first;
        args.erase(mutated);
        break;
      default:  // keys the command does not know are ignored
        // `mutated` stays empty here, which marks the round as one without a changed known key.
        args["x" + std::to_string(rng() % 3)] = random_value(rng, 0);
        break;
    }
    auto reply = host.answer(command.name, args);
    ASSERT_TRUE(reply) << command.name << ' ' << args.dump() << " was never answered";
    if (!reply->ok) {
      EXPECT_FALSE(reply->error.empty()) << command.name << ' ' << args.dump();
    }
    // With no known key changed there is nothing to judge by type; that the request was answered
    // is already asserted.
    if (mutated.empty()) continue;
    bool missing = !args.contains(mutated);
    bool required = std::find(command.required.begin(), command.required.end(), mutated) != command.required.end();
    // The search cannot come up empty, because `mutated` was picked from this same list, so
    // reading `second` from the result is sound.
    auto well_typed = std::find_if(command.keys.begin(), command.keys.end(), [&](const auto& key) {
                        return key.first == mutated;
                      })->second;
    // `args[mutated]` is read only when the key is present, as `[]` would otherwise insert it.
    // Removing `targetId` demands nothing, since it is optional; setting it to 7 must fail.
    if ((missing && required) || (!missing && !well_typed(args[mutated]))) {
      EXPECT_FALSE(reply->ok) << command.name << ' ' << args.dump();
      // The text has to name the key in backticks, so a refusal for some unrelated reason does not
      // count.
      EXPECT_NE(reply->error.find("`" + mutated + "`"), std::string::npos)
          << command.name << ' ' << args.dump() << ": " << reply->error;
    }
    if (std::string(command.name) == "start_capture" && reply->ok) {
      ASSERT_TRUE(host.answer("stop_capture", Json::object())->ok);
    }
  }
}

TEST(DispatcherFuzz, HostileArgumentsAreRefusedWithTheirReasonOrTakenSafely) {
  FuzzHost host;
  ASSERT_TRUE(host.answer("start_native_output_playback", Json::object())->ok);
  // The largest double lies far beyond the range of a float, so the row that uses it also tries
  // samples that do not fit one.
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    Json args;
    const char* error;  // the whole text, or a part of it for texts that quote the input; null: taken
  };
  // The `pid:1` row gives its length as 6 to keep the NUL byte in the text. Of the two lookalike
  // addresses, one has the permitted host as the user part before `@` and the other as the start
  // of a longer host name, so comparing only the beginning of the text would let both through.
  const Case cases[] = {
      {"start_capture",
       {{"channel", {{"$channel", 2}}}},
       "invalid args `channel` for command `start_capture`: unknown channel"},
      {"start_capture",
       {{"channel", {{"$channel", -1}}}},
       "invalid args `channel` for command `start_capture`: expected a channel"},
      {"start_capture",
       {{"channel", {{"$channel", 1.5}}}},
       "invalid args `channel` for command `start_capture`: expected a channel"},
      {"start_capture",
       {{"channel", {{"$channel", "1"}}}},
       "invalid args `channel` for command `start_capture`: expected a channel"},
      {"start_capture", {{"channel", 1}}, "invalid args `channel` for command `start_capture`: expected a channel"},
      {"start_capture",
       {{"channel", {{"$channel", 1}}}, {"targetId", 7}},
       "invalid args `targetId` for command `start_capture`: expected a string"},
      {"start_capture",
       {{"channel", {{"$channel", 1}}}, {"targetId", "pid:-1"}},
       "Process -1 has no active audio object"},
      {"start_capture",
       {{"channel", {{"$channel", 1}}}, {"targetId", "pid:99999999999999999999999"}},
       "Invalid pid target: pid:99999999999999999999999"},
      {"start_capture", {{"channel", {{"$channel", 1}}}, {"targetId", "process:abc"}}, "Invalid target: process:abc"},
      {"start_capture",
       {{"channel", {{"$channel", 1}}}, {"targetId", std::string("pid:1\0", 6)}},
       "Invalid pid target: pid:1"},
      {"push_native_output_samples",
       {{"samples", "0.1,0.2"}},
       "invalid args `samples` for command `push_native_output_samples`: expected an array of numbers"},
      {"push_native_output_samples",
       {{"samples", {0.1, nullptr}}},
       "invalid args `samples` for command `push_native_output_samples`: expected an array of numbers"},
      {"push_native_output_samples",
       {{"samples", {{0.1, 0.2}}}},
       "invalid args `samples` for command `push_native_output_samples`: expected an array of numbers"},
      // Extreme, odd-length, empty and over-long blocks are taken; the output side bounds them.
      {"push_native_output_samples", {{"samples", {huge, -huge, 1e-320}}}, nullptr},
      {"push_native_output_samples", {{"samples", Json::array()}}, nullptr},
      {"push_native_output_samples", {{"samples", std::vector<double>(200001, 0.5)}}, nullptr},
      {"plugin:http|fetch",
       {{"url", "file:///etc/passwd"}},
       "The http plug-in may only fetch https://config.example.com/…, not file:///etc/passwd"},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com@evil.example/"}},
       "not https://config.example.com@evil.example/"},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com.evil.example/"}},
       "not https://config.example.com.evil.example/"},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com/x"}, {"method", "POST"}},
       "The http plug-in only makes GET requests, not POST"},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com/x"}, {"headers", {{"X-A", "1\r\nHost: evil"}}}},
       "the value of X-A holds a line break"},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com/x"}, {"headers", {{"Bad Name", "1"}}}},
       "not a header name: Bad Name"},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com/x"}, {"headers", {{"Host", "evil.example"}}}},
       "Host is set by the host"},
      {"plugin:http|fetch",
       {{"url", "https://config.example.com/x"}, {"headers", Json::array()}},
       "expected an object of header names to texts"},
  };
  for (const auto& c : cases) {
    auto reply = host.answer(c.name, c.args);
    // Dumps are cut to 200 characters because one row carries 200001 samples.
    ASSERT_TRUE(reply) << c.name << ' ' << c.args.dump().substr(0, 200) << " was never answered";
    // A row succeeds exactly when it names no error.
    EXPECT_EQ(reply->ok, c.error == nullptr) << c.name << ' ' << c.args.dump().substr(0, 200) << ": " << reply->error;
    if (c.error) {
      EXPECT_NE(reply->error.find(c.error), std::string::npos) << c.name << ": " << reply->error;
    }
  }
  // Holds because every fetch row above is a refusal; a permitted fetch added to the table would
  // change this count.
  EXPECT_EQ(host.client.fetched, 0);  // no refused fetch reached the network
  // The default of true makes a status without `running` fail as well. No row may have started a
  // capture.
  EXPECT_FALSE(host.answer("get_capture_status", Json::object())->value.value("running", true));
}
