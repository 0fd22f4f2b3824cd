#pragma once

#include <chrono>
#include <functional>

namespace hushwave::platform {

// The host's main loop. post() may be called from any thread; tasks run on the loop's thread in
// the order they were posted.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual void post(std::function<void()> task) = 0;
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual int run() = 0;
  virtual void quit(int exit_code = 0) = 0;
};

}  // namespace hushwave::platform
