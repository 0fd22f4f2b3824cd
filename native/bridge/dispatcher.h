#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/args.h"
#include "bridge/registration_freeze.h"
#include "bridge/reply.h"
#include "bridge/request.h"
#include "bridge/worker_pool.h"
#include "platform/event_loop.h"

namespace hushwave::bridge {

// Where a command runs: on the main loop, or on the worker pool because it blocks.
enum class RunOn { Main, Worker };

using Handler = std::function<Reply(const Args&)>;
// Answers an asynchronous command. Callable from any thread; only the first answer counts.
using Respond = std::function<void(Reply)>;
// Starts on the main loop and answers later through `respond`, so slow I/O never holds the loop
// or a worker. Dropping every copy of `respond` unanswered answers with an error text.
using AsyncHandler = std::function<void(const Args&, Respond respond)>;
// Whether the page may call a plug-in command (host commands are always allowed).
using PermissionCheck = std::function<bool(std::string_view plugin, std::string_view command)>;

// The one command dispatcher, shared by the web view and the headless runner. Commands are
// registered before the first dispatch; registering later ends the process with a message.
class Dispatcher {
 public:
  Dispatcher(platform::EventLoop& loop, WorkerPool& pool, PermissionCheck permitted);

  void add_command(std::string name, Handler handler, RunOn run_on = RunOn::Main);
  void add_plugin_command(const std::string& plugin, const std::string& command, Handler handler,
                          RunOn run_on = RunOn::Main);
  void add_async_command(std::string name, AsyncHandler handler);
  void add_async_plugin_command(const std::string& plugin, const std::string& command, AsyncHandler handler);
  bool has_command(std::string_view name) const;

  // Call on the main loop's thread. `done` runs there exactly once, after this returns.
  void dispatch(Request request, ChannelResolver resolver, std::function<void(Reply)> done);

 private:
  struct Entry {
    Handler handler;
    RunOn run_on;
    AsyncHandler async;  // set instead of `handler` for asynchronous commands
  };
  static Reply run_handler(const Entry& entry, const std::string& name, const Json& args,
                           const ChannelResolver& resolver);
  void start_async(const Entry& entry, Request request, ChannelResolver resolver, std::function<void(Reply)> done);
  Result<const Entry*> resolve(const std::string& name) const;

  platform::EventLoop& loop_;
  WorkerPool& pool_;
  PermissionCheck permitted_;
  std::map<std::string, Entry, std::less<>> commands_;
  RegistrationFreeze freeze_;
};

}  // namespace hushwave::bridge
