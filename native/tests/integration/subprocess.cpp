/*
 * Starts programs with optional pipes to their input and output, and collects what they print and
 * how they end. Both readers draw on pending_, which holds bytes read from the pipe but not yet
 * handed out, so lines and raw bytes can be read in turn. A child is reaped once and its status
 * kept; the destructor kills and reaps one that still runs. run() puts these together for programs
 * that finish by themselves.
 */
#include "tests/integration/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace hushwave::testing {

Child::Child(const std::vector<std::string>& argv, bool pipe_in, bool pipe_out) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other children; a stray copy of a write end would hold
  // back end of file. The copies made by dup2 in the child stay open.
  if ((pipe_in && pipe2(in, O_CLOEXEC) != 0) || (pipe_out && pipe2(out, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe_in) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (pipe_out) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!pipe_out) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_in) {
    close(in[0]);
    in_ = in[1];
  }
  if (pipe_out) {
    // While the parent held this end, reading would not reach end of output after the child exits.
    close(out[1]);
    out_ = out[0];
  }
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Child::~Child() {
  close_input();
  if (!reaped_) {
    kill(SIGKILL);
    wait();
  }
  if (out_ >= 0) close(out_);
}

void Child::write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may take part of the text, so the loop goes on from where the last write stopped.
    auto n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to child failed");
    done += static_cast<std::size_t>(n);
  }
}

void Child::close_input() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

namespace {

// Reads what is there within the deadline; false on end of output or time-out.
bool fill(int fd, std::string& pending, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A negative time-out would make poll wait without limit. Under 1 ms left rounds to 0, which
  // still takes what is already there.
  if (left.count() < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[65536];
  auto n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // From "a\nb" this returns "a" and keeps "b", which read_bytes can still fetch if no newline
    // follows.
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      auto line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    if (!fill(out_, pending_, deadline)) return std::nullopt;
  }
}

std::string Child::read_bytes(std::size_t size, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Ends early at end of output or the deadline, so the result may be shorter than `size`.
  while (pending_.size() < size && fill(out_, pending_, deadline)) {
  }
  auto take = std::min(size, pending_.size());
  auto out = pending_.substr(0, take);
  pending_.erase(0, take);
  return out;
}

void Child::kill(int signal) {
  // Once reaped, the process id may belong to another process.
  if (!reaped_) ::kill(pid_, signal);
}

int Child::wait() {
  if (reaped_) return status_;
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

std::string run(const std::vector<std::string>& argv, int* status) {
  Child child(argv, false, true);
  std::string out;
  for (;;) {
    auto chunk = child.read_bytes(1 << 20, std::chrono::seconds(30));
    if (chunk.empty()) break;
    out += chunk;
  }
  // Waits after draining the output, since a child blocked on a full pipe would not exit.
  int code = child.wait();
  if (status) *status = code;
  return out;
}

}  // namespace hushwave::testing
