#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/event_loop.h"

namespace hushwave::platform::sim {

// Deterministic loop for tests: delayed tasks run in order of due time, then of posting; time
// only advances when the loop is idle, so tests never sleep.
class SimEventLoop final : public EventLoop {
 public:
  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  int run() override;
  void quit(int exit_code = 0) override;

  // Runs ready tasks until none is left (delayed ones stay). Returns how many ran.
  int run_until_idle();
  std::chrono::milliseconds now() const;

 private:
  struct Delayed {
    std::chrono::milliseconds due;
    unsigned long sequence;
    std::function<void()> task;
  };
  bool run_one(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> ready_;
  std::deque<Delayed> delayed_;
  std::chrono::milliseconds now_{0};
  unsigned long sequence_ = 0;
  bool quit_ = false;
  int exit_code_ = 0;
};

}  // namespace hushwave::platform::sim
