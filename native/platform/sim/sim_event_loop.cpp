/*
 * Runs posted tasks in order on the thread that calls `run` or `run_until_idle`, while other
 * threads may post. Immediate tasks wait in one queue and timers in another, sorted by due time;
 * `run` moves a timer across only when no immediate task is left. One mutex guards the queues, the
 * clock and the quit flag.
 */
#include "platform/sim/sim_event_loop.h"

#include <algorithm>

namespace hushwave::platform::sim {

void SimEventLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void SimEventLoop::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    Delayed entry{now_ + delay, sequence_++, std::move(task)};
    // Delays of 50, 20 and 50 posted at time 0 get sequences 0, 1 and 2 and are kept as 1, 0, 2.
    auto at = std::upper_bound(delayed_.begin(), delayed_.end(), entry, [](const auto& a, const auto& b) {
      return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
    });
    delayed_.insert(at, std::move(entry));
  }
  wake_.notify_all();
}

bool SimEventLoop::run_one(std::unique_lock<std::mutex>& lock) {
  if (ready_.empty()) return false;
  auto task = std::move(ready_.front());
  ready_.pop_front();
  // Released while the task runs, because the task may itself post, quit or read the clock, which
  // lock the same mutex.
  lock.unlock();
  task();
  lock.lock();
  return true;
}

// Ignores `quit`, and also runs tasks that the running ones post.
int SimEventLoop::run_until_idle() {
  std::unique_lock lock(mutex_);
  int count = 0;
  while (run_one(lock)) ++count;
  return count;
}

int SimEventLoop::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (run_one(lock)) continue;
    if (!delayed_.empty()) {
      // Idle: jump the clock to the next timer instead of waiting for it.
      auto next = std::move(delayed_.front());
      delayed_.pop_front();
      // A negative delay gives a due time in the past; the maximum keeps the clock from going
      // back.
      now_ = std::max(now_, next.due);
      ready_.push_back(std::move(next.task));
      continue;
    }
    wake_.wait(lock, [this] { return quit_ || !ready_.empty() || !delayed_.empty(); });
  }
  // Cleared so the loop can run again; tasks still queued stay for that run.
  quit_ = false;
  return exit_code_;
}

void SimEventLoop::quit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    exit_code_ = exit_code;
  }
  wake_.notify_all();
}

std::chrono::milliseconds SimEventLoop::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

}  // namespace hushwave::platform::sim
