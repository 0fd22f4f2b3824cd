#include "platform/linux/relaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hushwave::platform::linux_host {

std::string relaunch(const std::string& executable, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Not argv[0]: that may be a bare name resolved through PATH, or a relative path. Not the running
  // file either once an update has swapped the install tree: that is the old program.
  execv(executable.empty() ? "/proc/self/exe" : executable.c_str(), args.data());
  return std::string("could not start again: ") + std::strerror(errno);
}

}  // namespace hushwave::platform::linux_host
