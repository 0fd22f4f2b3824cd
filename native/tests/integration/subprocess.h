#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace hushwave::testing {

// A child process with optional pipes to its standard input and output; killed and reaped when
// it goes out of scope.
class Child {
 public:
  Child(const std::vector<std::string>& argv, bool pipe_in, bool pipe_out);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void write(const std::string& text);
  void close_input();
  // One line without its newline; nullopt on end of output or time-out.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Up to `size` bytes (fewer only on end of output or time-out).
  std::string read_bytes(std::size_t size, std::chrono::milliseconds timeout);
  void kill(int signal);
  int wait();  // exit status, or 128 + signal

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  bool reaped_ = false;
  int status_ = 0;
};

// Runs to the end; its standard output. `status` gets the exit status.
std::string run(const std::vector<std::string>& argv, int* status = nullptr);

}  // namespace hushwave::testing
