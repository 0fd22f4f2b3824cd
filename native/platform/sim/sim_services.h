#pragma once

#include "platform/event_loop.h"
#include "platform/services.h"

namespace hushwave::platform::sim {

// In-memory backends for tests, as the Linux factory would build them on a machine without a
// sound server or network: no process plays sound, one simulated output device, no http client or
// stream relay (their commands say so), an empty standard input, and a url opener that records.
// `loop` must outlive the services.
Services make_sim_services(EventLoop& loop);

}  // namespace hushwave::platform::sim
