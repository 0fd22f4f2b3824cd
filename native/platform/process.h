#pragma once

namespace hushwave::platform {

// Facts about this process that only the platform can tell.
struct ProcessFacts {
  int pid = 0;
};

}  // namespace hushwave::platform
