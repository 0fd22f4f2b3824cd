#pragma once

#include <memory>

#include "platform/media_session.h"

namespace hushwave::platform::linux_host {

// Programs started with posix_spawn in a process group of their own, standard input and error
// on /dev/null; on the time-out the whole group is killed.
std::unique_ptr<ChildRunner> make_child_runner();

}  // namespace hushwave::platform::linux_host
