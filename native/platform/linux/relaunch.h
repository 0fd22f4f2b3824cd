#pragma once

#include <string>
#include <vector>

namespace hushwave::platform::linux_host {

// Replaces this process with a fresh run of the same executable and arguments (argv[0] first).
// Returns only on failure, with the reason.
std::string relaunch(const std::vector<std::string>& argv);

}  // namespace hushwave::platform::linux_host
