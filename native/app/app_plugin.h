#pragma once

#include <atomic>

#include "bridge/dispatcher.h"
#include "platform/event_loop.h"

namespace hushwave::app {

// The framework-level commands the front end uses: app identity, process exit and restart.
// Restart sets `restart_requested` and ends the loop; the runner then starts the program anew.
void register_app_plugin(bridge::Dispatcher& dispatcher, platform::EventLoop& loop,
                         std::atomic<bool>& restart_requested);

}  // namespace hushwave::app
