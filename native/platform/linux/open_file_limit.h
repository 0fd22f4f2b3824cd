#pragma once

#include "base/result.h"

namespace hushwave::platform::linux_host {

// Raises this process's soft limit on open files to its hard limit: the default soft limit
// (1,024) is shared by the sound server's memfds, the web view and every relayed stream.
Status raise_open_file_limit();

}  // namespace hushwave::platform::linux_host
