#pragma once

#include <optional>

#include "app/host_commands.h"
#include "app/permissions.h"
#include "bridge/dispatcher.h"
#include "platform/sim/sim_event_loop.h"

namespace hushwave::testing {

// The real dispatcher with every host command, over the deterministic loop.
struct TestHost {
  platform::sim::SimEventLoop loop;
  bridge::WorkerPool pool{1};
  bridge::Dispatcher dispatcher{loop, pool, app::main_window_may_call};
  app::HostContext context{loop};

  explicit TestHost(platform::MainWindow* window = nullptr) {
    context.window = window;
    app::register_host_commands(dispatcher, context);
  }

  // Dispatches and pumps the loop until the reply arrives (worker commands included).
  bridge::Reply call(const std::string& cmd, const Json& args = Json::object(), bridge::ChannelResolver resolver = {}) {
    std::optional<bridge::Reply> reply;
    dispatcher.dispatch({cmd, args}, std::move(resolver), [&](bridge::Reply r) { reply = std::move(r); });
    while (!reply) {
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
    return *reply;
  }
};

}  // namespace hushwave::testing
