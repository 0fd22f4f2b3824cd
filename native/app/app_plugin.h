#pragma once

#include "bridge/dispatcher.h"
#include "platform/event_loop.h"

namespace hushwave::app {

// The framework-level commands the front end uses: app identity and process exit.
void register_app_plugin(bridge::Dispatcher& dispatcher, platform::EventLoop& loop);

}  // namespace hushwave::app
