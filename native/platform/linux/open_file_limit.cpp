/*
 * Lifts the process's soft RLIMIT_NOFILE to the hard limit, which needs no privilege, and reports
 * a limit that cannot be read or set as text built from errno.
 */
#include "platform/linux/open_file_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace hushwave::platform::linux_host {

Status raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return fail(std::string("cannot read the open-file limit: ") + std::strerror(errno));
  }
  // Already at the ceiling: success without a second system call.
  if (limit.rlim_cur == limit.rlim_max) return {};
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return fail(std::string("cannot raise the open-file limit: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace hushwave::platform::linux_host
