/*
 * Looks up page commands by name, runs their handlers and delivers each reply on the event loop.
 * dispatch freezes the table, resolves the name and then chooses among an async start, a loop task
 * and a worker job. Handlers run inside guarded, which turns exceptions into failure replies.
 * Async handlers answer through a shared Responder, which lets only the first answer through.
 */
#include "bridge/dispatcher.h"

#include <atomic>
#include <memory>

namespace hushwave::bridge {
namespace {

// Turns whatever a handler throws into its error text; nothing may cross into C callbacks.
template <typename Run>
Reply guarded(const std::string& name, Run&& run) {
  try {
    return run();
  } catch (const ArgumentError& e) {
    // Argument errors keep their own text; other exceptions get the command's name in front.
    return Reply::failure(e.what());
  } catch (const std::exception& e) {
    return Reply::failure("Command " + name + " failed: " + e.what());
  } catch (...) {
    return Reply::failure("Command " + name + " failed");
  }
}

// Delivers an asynchronous command's first answer on the loop; a handler that drops its
// responder without answering still gets the page's promise settled.
class Responder {
 public:
  Responder(platform::EventLoop& loop, std::string name, std::function<void(Reply)> done)
      : loop_(loop), name_(std::move(name)), done_(std::move(done)) {}
  // A copy would answer again from its own destructor.
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  // Does nothing after a real answer, since answer() accepts only the first.
  ~Responder() { answer(Reply::failure("Command " + name_ + " ended without an answer")); }

  void answer(Reply reply) {
    // The exchange decides between racing threads. Only the winner goes on, which matters because
    // done_ is moved out below.
    if (answered_.exchange(true)) return;
    loop_.post([done = std::move(done_), reply = std::move(reply)] { done(reply); });
  }

 private:
  platform::EventLoop& loop_;
  std::string name_;
  std::function<void(Reply)> done_;
  std::atomic<bool> answered_{false};
};

}  // namespace

Dispatcher::Dispatcher(platform::EventLoop& loop, WorkerPool& pool, PermissionCheck permitted)
    : loop_(loop), pool_(pool), permitted_(std::move(permitted)) {}

void Dispatcher::add_command(std::string name, Handler handler, RunOn run_on) {
  freeze_.require_open("command", name);
  // Registering a name again before the freeze replaces the earlier command.
  commands_.insert_or_assign(std::move(name), Entry{std::move(handler), run_on, {}});
}

void Dispatcher::add_plugin_command(const std::string& plugin, const std::string& command, Handler handler,
                                    RunOn run_on) {
  // Plugin "fs" with command "read" is stored as "plugin:fs|read", the full name that resolve
  // looks up.
  add_command("plugin:" + plugin + "|" + command, std::move(handler), run_on);
}

void Dispatcher::add_async_command(std::string name, AsyncHandler handler) {
  freeze_.require_open("command", name);
  // RunOn::Main only fills the field: dispatch tests `async` first and never reads run_on for
  // these entries.
  commands_.insert_or_assign(std::move(name), Entry{{}, RunOn::Main, std::move(handler)});
}

void Dispatcher::add_async_plugin_command(const std::string& plugin, const std::string& command, AsyncHandler handler) {
  add_async_command("plugin:" + plugin + "|" + command, std::move(handler));
}

bool Dispatcher::has_command(std::string_view name) const { return commands_.find(name) != commands_.end(); }

// Parsing has three outcomes: an error, a plugin command, or an empty optional for a host command.
// The returned pointer refers into commands_, so it relies on the table staying unchanged.
Result<const Dispatcher::Entry*> Dispatcher::resolve(const std::string& name) const {
  auto plugin = parse_plugin_command(name);
  if (!plugin) return fail(plugin.error());
  if (const auto& pc = *plugin) {
    // Checked before the lookup, so a refused command gets the same text whether or not it exists.
    // Without a permission callback, plugin commands are all refused.
    if (!permitted_ || !permitted_(pc->plugin, pc->command)) {
      return fail("Command " + name + " not allowed by the main window's permissions");
    }
    auto it = commands_.find(name);
    if (it == commands_.end()) return fail("Command " + name + " is not available in this build");
    return &it->second;
  }
  // Host commands match exactly: "Start_Capture" is not "start_capture".
  auto it = commands_.find(name);
  if (it == commands_.end()) return fail("Unknown command: " + name);
  return &it->second;
}

Reply Dispatcher::run_handler(const Entry& entry, const std::string& name, const Json& args,
                              const ChannelResolver& resolver) {
  // Args is built inside the guarded call, so an exception from building it also becomes a failure
  // reply.
  return guarded(name, [&] { return entry.handler(Args(name, args, resolver)); });
}

void Dispatcher::start_async(const Entry& entry, Request request, ChannelResolver resolver,
                             std::function<void(Reply)> done) {
  loop_.post([this, &entry, request = std::move(request), resolver = std::move(resolver), done = std::move(done)] {
    // The handler's callback shares ownership. When the last copy goes unanswered, the destructor
    // settles the command; this local reference holds that off until the handler has returned.
    auto responder = std::make_shared<Responder>(loop_, request.cmd, done);
    Reply early = guarded(request.cmd, [&] {
      entry.async(Args(request.cmd, request.args, resolver),
                  [responder](Reply reply) { responder->answer(std::move(reply)); });
      return Reply::success();
    });
    // Only a throw produces an answer here; a normal return leaves it to the handler.
    if (!early.ok) responder->answer(std::move(early));
  });
}

// `done` is never called from inside this function: each path, a failed lookup included, reaches
// it through a task on the loop.
void Dispatcher::dispatch(Request request, ChannelResolver resolver, std::function<void(Reply)> done) {
  // From here on, queued and running commands point into the table.
  freeze_.freeze();
  auto found = resolve(request.cmd);
  if (!found) {
    loop_.post([done = std::move(done), reply = Reply::failure(found.error())] { done(reply); });
    return;
  }
  const Entry& entry = **found;
  if (entry.async) {
    start_async(entry, std::move(request), std::move(resolver), std::move(done));
    return;
  }
  if (entry.run_on == RunOn::Main) {
    loop_.post([&entry, request = std::move(request), resolver = std::move(resolver), done = std::move(done)] {
      done(run_handler(entry, request.cmd, request.args, resolver));
    });
    return;
  }
  // Only the handler runs on the worker. The reply is posted back because `done` belongs on the
  // loop.
  pool_.submit([this, &entry, request = std::move(request), resolver = std::move(resolver), done = std::move(done)] {
    Reply reply = run_handler(entry, request.cmd, request.args, resolver);
    loop_.post([done, reply = std::move(reply)] { done(reply); });
  });
}

}  // namespace hushwave::bridge
