#pragma once

#include <optional>
#include <thread>

#include "app/host_commands.h"
#include "app/host_state.h"
#include "app/permissions.h"
#include "bridge/dispatcher.h"
#include "platform/sim/sim_event_loop.h"
#include "platform/sim/sim_services.h"

namespace hushwave::testing {

// The real dispatcher with every host command, over the deterministic loop and the in-memory
// platform, with no deployment settings.
struct TestHost {
  platform::sim::SimEventLoop loop;
  platform::Services services = platform::sim::make_sim_services(loop);
  app::HostState state{services};
  bridge::WorkerPool pool{1};
  bridge::Dispatcher dispatcher{loop, pool, app::main_window_may_call};

  explicit TestHost(platform::MainWindow* window = nullptr) {
    services.window = window;
    app::register_host_commands(dispatcher, loop, services, state, app::DeploymentSettings{});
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
