#pragma once

#include <string>
#include <vector>

namespace hushwave::platform::linux_host {

// Replaces this process with a fresh run of `executable` (the program's installed path, which an
// update may have replaced; empty: the running file) with the same arguments (argv[0] first).
// Returns only on failure, with the reason.
std::string relaunch(const std::string& executable, const std::vector<std::string>& argv);

}  // namespace hushwave::platform::linux_host
