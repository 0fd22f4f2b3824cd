/*
 * Starts Xvfb as a child process and points this process's environment at it. The child reports
 * the display number it picked through a pipe, which the parent reads up to the newline. The
 * returned object owns the child and, when destroyed, terminates it and waits for its end.
 */
#include "platform/linux/private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hushwave::platform::linux_host {
namespace {

// Xvfb tells the display number it took within this time, or it is not coming up.
constexpr int kStartTimeoutMs = 20000;

class XvfbDisplay final : public PrivateDisplay {
 public:
  explicit XvfbDisplay(pid_t pid) : pid_(pid) {}
  ~XvfbDisplay() override {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  pid_t pid_;
};

}  // namespace

Result<std::unique_ptr<PrivateDisplay>> start_private_display() {
  int fds[2];
  // Close-on-exec keeps both ends out of started programs; the dup in the child lacks the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return Failure{std::string("Cannot start Xvfb: ") + std::strerror(errno)};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return Failure{std::string("Cannot start Xvfb: ") + std::strerror(errno)};
  }
  if (pid == 0) {
    // The write end must survive exec; Xvfb writes the display number it picked to it.
    const int out = dup(fds[1]);
    const std::string fd = std::to_string(out);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Leaves without running the parent's exit handlers in the forked copy.
    _exit(127);
  }
  // With this copy open, a failed exec would not show as end of file, and the poll would wait its
  // full 20 s.
  close(fds[1]);
  // Made before the wait, so that a failed start also ends and reaps the child.
  auto display = std::make_unique<XvfbDisplay>(pid);
  std::string number;
  for (;;) {
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, kStartTimeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    char c = 0;
    if (polled <= 0 || read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) return Failure{"Xvfb did not start (is it installed? Debian package xvfb)"};
  // Number "99" becomes ":99".
  setenv("DISPLAY", (":" + number).c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  return std::unique_ptr<PrivateDisplay>(std::move(display));
}

}  // namespace hushwave::platform::linux_host
