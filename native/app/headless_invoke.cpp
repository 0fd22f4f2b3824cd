#include "app/headless_invoke.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

namespace hushwave::app {
namespace {

constexpr const char* kUsage =
    "usage: hushwave invoke [NAME [JSON-ARGS]] [--for SECONDS]\n"
    "  with no NAME, reads {\"cmd\": ..., \"args\": ...} lines from standard input";

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Shared by the loop's callbacks; everything here is touched on the loop's thread only.
struct Session {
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

  bridge::ChannelPtr make_channel() {
    auto id = next_channel++;
    auto channel = std::make_shared<bridge::Channel>(id, loop, [this](std::uint64_t, const std::string& text) {
      out << text << '\n' << std::flush;
    });
    channels.emplace(id, channel);
    return channel;
  }

  // "$channel" values become {"$channel": id} of a fresh printing channel.
  Json attach_channels(Json args) {
    if (!args.is_object()) return args;
    for (auto& [key, value] : args.items()) {
      if (value.is_string() && value.get_ref<const std::string&>() == "$channel") {
        value = Json{{"$channel", make_channel()->id()}};
      }
    }
    return args;
  }

  bridge::ChannelResolver resolver() {
    return [this](std::uint64_t id) -> bridge::ChannelPtr {
      auto it = channels.find(id);
      return it == channels.end() ? nullptr : it->second;
    };
  }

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

  void run(bridge::Request request, std::function<void()> next) {
    busy = true;
    request.args = attach_channels(std::move(request.args));
    auto cmd = request.cmd;
    dispatcher.dispatch(std::move(request), resolver(), [this, cmd, next = std::move(next)](bridge::Reply reply) {
      report(cmd, reply);
      busy = false;
      next();
    });
  }

  void pump() {
    if (busy) return;
    if (queued_lines.empty()) {
      maybe_finish();
      return;
    }
    auto line = std::move(queued_lines.front());
    queued_lines.pop_front();
    auto parsed = bridge::parse_request_text(line);
    if (auto* error = std::get_if<std::string>(&parsed)) {
      report("", bridge::Reply::failure(*error));
      pump();
      return;
    }
    run(std::get<bridge::Request>(std::move(parsed)), [this] { pump(); });
  }

  void maybe_finish() {
    if (!busy && input_done && queued_lines.empty() && deadline_passed) loop.quit(failures == 0 ? 0 : 1);
  }
};

}  // namespace

std::variant<InvokeOptions, std::string> parse_invoke_options(const std::vector<std::string>& words) {
  InvokeOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--for") {
      if (i + 1 >= words.size()) return std::string(kUsage);
      try {
        std::size_t used = 0;
        options.keep_alive_seconds = std::stod(words[i + 1], &used);
        if (used != words[i + 1].size() || !std::isfinite(options.keep_alive_seconds) ||
            options.keep_alive_seconds < 0) {
          return std::string(kUsage);
        }
      } catch (const std::exception&) {
        return std::string(kUsage);
      }
      ++i;
    } else {
      positional.push_back(words[i]);
    }
  }
  if (positional.size() > 2) return std::string(kUsage);
  if (!positional.empty()) options.command = positional[0];
  if (positional.size() == 2) options.args_json = positional[1];
  return options;
}

int run_headless_invoke(const InvokeOptions& options, bridge::Dispatcher& dispatcher, platform::EventLoop& loop,
                        std::istream& in, std::ostream& out, std::ostream& err) {
  Session session(dispatcher, loop, out, err);
  session.line_mode = !options.command;
  std::unique_ptr<std::jthread> reader;

  if (options.command) {
    Json args = Json::parse(options.args_json, nullptr, false);
    if (args.is_discarded()) {
      err << "Invalid JSON arguments: " << options.args_json << '\n';
      return 2;
    }
    session.input_done = true;
    loop.post([&session, request = bridge::Request{*options.command, std::move(args)}]() mutable {
      session.run(std::move(request), [&session] { session.maybe_finish(); });
    });
  } else {
    // Lines are read off the loop so a caller can keep feeding commands while channels stream.
    reader = std::make_unique<std::jthread>([&session, &loop, &in] {
      std::string line;
      while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        loop.post([&session, line] {
          session.queued_lines.push_back(line);
          session.pump();
        });
      }
      loop.post([&session] {
        session.input_done = true;
        session.pump();
      });
    });
  }

  auto keep_alive = std::chrono::milliseconds(static_cast<long long>(std::llround(options.keep_alive_seconds * 1000)));
  loop.post_after(keep_alive, [&session] {
    session.deadline_passed = true;
    session.maybe_finish();
  });

  int code = loop.run();
  if (reader) {
    // Normally the reader has seen the end of input; after process|exit it may still be blocked.
    if (session.input_done) {
      reader->join();
    } else {
      reader->detach();
    }
  }
  return code;
}

}  // namespace hushwave::app
