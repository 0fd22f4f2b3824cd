#pragma once

#include <string>

namespace hushwave::platform {

// Where the running program is installed, and whether this user may replace it in place (a
// distribution's package is not theirs to replace: its updates come from the package manager).
// The tree is the program's folder, replaced whole, so only a folder that says it is one of its
// own (it holds kInstallTreeMarker) counts: never a shared one such as ~/.local/bin.
inline constexpr const char* kInstallTreeMarker = ".hushwave-tree";

struct InstallTree {
  std::string executable;  // absolute; empty when unknown
  bool writable = false;
};

}  // namespace hushwave::platform
