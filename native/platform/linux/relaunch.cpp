#include "platform/linux/relaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hushwave::platform::linux_host {

std::string relaunch(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The running file, not argv[0]: that may be a bare name resolved through PATH, or a relative path.
  execv("/proc/self/exe", args.data());
  return std::string("could not start again: ") + std::strerror(errno);
}

}  // namespace hushwave::platform::linux_host
