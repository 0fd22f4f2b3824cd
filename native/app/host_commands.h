#pragma once

#include "app/app_config.h"
#include "app/host_state.h"
#include "bridge/dispatcher.h"
#include "platform/event_loop.h"
#include "platform/services.h"

namespace hushwave::app {

// Every host command and plug-in command, on the one dispatcher both transports use: each
// subsystem registers its own against the services and state it needs. Call before the first
// dispatch; `services` and `state` must outlive the dispatcher's use.
void register_host_commands(bridge::Dispatcher& dispatcher, platform::EventLoop& loop, platform::Services& services,
                            HostState& state, const DeploymentSettings& settings);

}  // namespace hushwave::app
