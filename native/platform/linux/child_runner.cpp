/*
 * Runs a program to its end, gathers its standard output and kills it when it overruns a time
 * limit. A call spawns the child with a pipe on its output, reads until the pipe ends, then waits
 * for the exit. One deadline, set after the spawn, covers both the reading and the waiting. The
 * calling thread is blocked meanwhile, and calls share no state.
 */
#include "platform/linux/child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace hushwave::platform::linux_host {
namespace {

// Holds a descriptor; closes it once.
struct Fd {
  int fd = -1;
  explicit Fd(int value = -1) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int exit_status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a child ended by signal 9 gives 137, which a plain exit code of 137
  // would also give.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class SpawnRunner final : public ChildRunner {
 public:
  Result<ChildOutcome> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override {
    using Clock = std::chrono::steady_clock;
    if (argv.empty() || argv[0].empty()) return Failure{"no program to run"};
    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on its standard
    // output does not inherit the flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Failure{std::string("no pipe: ") + std::strerror(errno)};
    Fd read_end(pipe_fds[0]);
    Fd write_end(pipe_fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered like the child, which is what lets a negative pid reach
    // its descendants too.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Without these two settings the child would inherit signals that the host blocks or ignores.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    std::vector<char*> args;
    for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The error number is the return value here, not errno.
    int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return Failure{argv[0] + " could not start: " + std::strerror(spawned)};
    ::close(write_end.fd);
    // While this process held a write end, reading would never reach the end of the pipe. The -1
    // stops the destructor from closing the number a second time.
    write_end.fd = -1;

    ChildOutcome outcome;
    auto deadline = Clock::now() + timeout;
    bool timed_out = false;
    char buffer[4096];
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        timed_out = true;
        break;
      }
      pollfd watch{read_end.fd, POLLIN, 0};
      int ready = ::poll(&watch, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      ssize_t got = ::read(read_end.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Zero means every holder of the write end has closed it, including programs the child
      // started.
      if (got <= 0) break;
      outcome.standard_output.append(buffer, static_cast<std::size_t>(got));
    }
    if (timed_out) {
      ::kill(-pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      return Failure{argv[0] + " did not finish within " + std::to_string(timeout.count()) + " ms and was killed"};
    }
    // Output ended; the program itself may still be finishing.
    int status = 0;
    // A program can close its output and keep running, so the exit is polled for about every 2 ms
    // under the same deadline.
    for (;;) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) return Failure{std::string("lost the child: ") + std::strerror(errno)};
      if (Clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return Failure{argv[0] + " did not finish within " + std::to_string(timeout.count()) + " ms and was killed"};
      }
      ::usleep(2000);
    }
    outcome.exit_status = exit_status_of(status);
    return outcome;
  }
};

}  // namespace

std::unique_ptr<ChildRunner> make_child_runner() { return std::make_unique<SpawnRunner>(); }

}  // namespace hushwave::platform::linux_host
