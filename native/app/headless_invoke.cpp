/*
 * Drives the dispatcher from the command line: a session takes one command or a stream of JSON
 * lines, runs them one at a time and prints replies and channel messages. Its state is touched on
 * the loop's thread, so it needs no lock. In line mode each reply starts the next queued line, and
 * the loop ends once the input, the queue, the running command and the keep-alive time are all
 * done. The exit code then says whether a command failed.
 */
#include "app/headless_invoke.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>

#include "app/sample_line_writer.h"
#include "base/json_depth.h"
#include "bridge/request.h"

namespace hushwave::app {
namespace {

constexpr const char* kUsage =
    "usage: hushwave invoke [NAME [JSON-ARGS]] [--for SECONDS]\n"
    "  with no NAME, reads {\"cmd\": ..., \"args\": ...} lines from standard input";

// Invalid UTF-8 is replaced rather than thrown as an error, so a reply with odd bytes still
// prints.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Touched on the loop's thread only. Everything the loop, the channels or the dispatcher may call
// back later holds it weakly, so nothing reaches it once the run is over.
struct Session : std::enable_shared_from_this<Session> {
  Session(bridge::Dispatcher& d, platform::EventLoop& l, std::ostream& o, std::ostream& e)
      : dispatcher(d), loop(l), out(o), err(e) {}

  bridge::Dispatcher& dispatcher;
  platform::EventLoop& loop;
  std::ostream& out;
  std::ostream& err;
  bool line_mode = false;
  std::uint64_t next_channel = 1;
  std::map<std::uint64_t, bridge::ChannelPtr> channels;
  std::deque<std::string> queued_lines;
  bool busy = false;
  bool input_done = false;
  bool deadline_passed = false;
  int failures = 0;

  // Runs `step` on the session if it is still there.
  template <typename Step>
  auto later(Step step) {
    // weak_from_this() gives a usable pointer only when a shared_ptr owns the session, hence
    // make_shared in run_headless_invoke.
    return [weak = weak_from_this(), step = std::move(step)](auto&&... args) mutable {
      if (auto self = weak.lock()) step(*self, std::forward<decltype(args)>(args)...);
    };
  }

  bridge::ChannelPtr make_channel() {
    auto id = next_channel++;
    // Byte sends (captured sound) come on the sender's thread; their lines go out on the loop.
    auto bytes = std::make_unique<SampleLineWriter>(
        [&loop = loop, print = later([](Session& self, const std::string& line) { self.print(line); })](
            std::string line) { loop.post([print, line = std::move(line)]() mutable { print(line); }); });
    auto channel = std::make_shared<bridge::Channel>(
        id, loop, later([](Session& self, std::uint64_t, const std::string& text) { self.print(text); }),
        std::move(bytes));
    // Kept for the whole session, so the resolver can still find the channel by id after the
    // command has replied.
    channels.emplace(id, channel);
    return channel;
  }

  void print(const std::string& line) { out << line << '\n' << std::flush; }

  // "$channel" values become {"$channel": id} of a fresh printing channel.
  Json attach_channels(Json args) {
    // Looks at top-level values only: {"channel": "$channel"} becomes {"channel": {"$channel": 1}}
    // for the first channel, while a "$channel" deeper down stays as text.
    if (!args.is_object()) return args;
    for (auto& [key, value] : args.items()) {
      if (value.is_string() && value.get_ref<const std::string&>() == "$channel") {
        value = Json{{"$channel", make_channel()->id()}};
      }
    }
    return args;
  }

  bridge::ChannelResolver resolver() {
    return [weak = weak_from_this()](std::uint64_t id) -> bridge::ChannelPtr {
      auto self = weak.lock();
      if (!self) return nullptr;
      auto it = self->channels.find(id);
      return it == self->channels.end() ? nullptr : it->second;
    };
  }

  // In line mode failures also go to the output as JSON, so the caller reads one stream; a single
  // command puts its error on the error stream.
  void report(const std::string& cmd, const bridge::Reply& reply) {
    if (!reply.ok) ++failures;
    if (line_mode) {
      Json line = reply.ok ? Json{{"cmd", cmd}, {"ok", true}, {"value", reply.value}}
                           : Json{{"cmd", cmd}, {"ok", false}, {"error", reply.error}};
      out << dump(line) << '\n' << std::flush;
    } else if (reply.ok) {
      out << dump(reply.value) << '\n' << std::flush;
    } else {
      err << reply.error << '\n' << std::flush;
    }
  }

  // Then `next` on the session, once the reply is reported.
  void run(bridge::Request request, void (*next)(Session&)) {
    // Set before dispatching, so that a reply delivered within the call would still clear it last.
    busy = true;
    request.args = attach_channels(std::move(request.args));
    auto cmd = request.cmd;
    dispatcher.dispatch(std::move(request), resolver(), later([cmd, next](Session& self, bridge::Reply reply) {
                          self.report(cmd, reply);
                          self.busy = false;
                          next(self);
                        }));
  }

  void add_line(std::string line) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return;
    queued_lines.push_back(std::move(line));
    pump();
  }

  // Called for a new line, after a line's reply and at the end of input. While a command is busy
  // it does nothing, because that command's reply calls it again; this keeps the lines in order.
  void pump() {
    if (busy) return;
    if (queued_lines.empty()) {
      maybe_finish();
      return;
    }
    auto line = std::move(queued_lines.front());
    queued_lines.pop_front();
    auto request = bridge::parse_request_text(line);
    if (!request) {
      // A line that does not parse counts as a failure and is reported with an empty cmd, then the
      // next line gets its turn.
      report("", bridge::Reply::failure(request.error()));
      pump();
      return;
    }
    run(std::move(request).value(), [](Session& self) { self.pump(); });
  }

  // The conditions can come true in different orders, so the steps that may complete the last one
  // call this.
  void maybe_finish() {
    if (!busy && input_done && queued_lines.empty() && deadline_passed) loop.quit(failures == 0 ? 0 : 1);
  }
};

}  // namespace

Result<InvokeOptions> parse_invoke_options(const std::vector<std::string>& words) {
  InvokeOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--for") {
      if (i + 1 >= words.size()) return fail(kUsage);
      try {
        std::size_t used = 0;
        options.keep_alive_seconds = std::stod(words[i + 1], &used);
        // stod stops at the first character it cannot use, so "5s" is caught by the used length;
        // it also accepts "nan" and "inf", which isfinite refuses.
        if (used != words[i + 1].size() || !std::isfinite(options.keep_alive_seconds) ||
            options.keep_alive_seconds < 0 || options.keep_alive_seconds > kMaxKeepAliveSeconds) {
          return fail(kUsage);
        }
      } catch (const std::exception&) {
        return fail(kUsage);
      }
      ++i;
    } else {
      positional.push_back(words[i]);
    }
  }
  if (positional.size() > 2) return fail(kUsage);
  if (!positional.empty()) options.command = positional[0];
  if (positional.size() == 2) options.args_json = positional[1];
  return options;
}

int run_headless_invoke(const InvokeOptions& options, bridge::Dispatcher& dispatcher, platform::EventLoop& loop,
                        platform::LineInput& input, std::ostream& out, std::ostream& err) {
  auto session = std::make_shared<Session>(dispatcher, loop, out, err);
  session->line_mode = !options.command;

  if (options.command) {
    // Checked on the text, so arguments nested too deeply are never built into a value.
    if (json_nested_deeper_than(options.args_json, bridge::kMaxJsonDepth)) {
      err << "Invalid JSON arguments: nested deeper than " << bridge::kMaxJsonDepth << " levels\n";
      return 2;
    }
    Json args = Json::parse(options.args_json, nullptr, false);
    if (args.is_discarded()) {
      err << "Invalid JSON arguments: " << options.args_json << '\n';
      return 2;
    }
    session->input_done = true;
    // Posted, so the command starts on the loop's thread once it runs.
    loop.post(session->later([request = bridge::Request{*options.command, std::move(args)}](Session& self) mutable {
      self.run(std::move(request), [](Session& s) { s.maybe_finish(); });
    }));
  } else {
    // Lines keep coming while earlier commands run, so a caller can feed commands as channels stream.
    input.start(session->later([](Session& self, std::string line) { self.add_line(std::move(line)); }),
                session->later([](Session& self) {
                  self.input_done = true;
                  self.pump();
                }));
  }

  auto keep_alive = std::chrono::milliseconds(static_cast<long long>(std::llround(options.keep_alive_seconds * 1000)));
  // Posted even for the default of 0, since the run can only finish once deadline_passed is set.
  loop.post_after(keep_alive, session->later([](Session& self) {
    self.deadline_passed = true;
    self.maybe_finish();
  }));

  int code = loop.run();
  input.stop();
  return code;
}

}  // namespace hushwave::app
