#pragma once

#include <string>

namespace hushwave::platform {

// Where the running program is installed, and whether this user may replace it in place (a
// distribution's package is not theirs to replace: its updates come from the package manager).
struct InstallTree {
  std::string executable;  // absolute; empty when unknown
  bool writable = false;
};

}  // namespace hushwave::platform
