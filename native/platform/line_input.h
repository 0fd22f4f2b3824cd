#pragma once

#include <functional>
#include <string>

namespace hushwave::platform {

// Text lines arriving on an input (the process's standard input under `invoke`), read without
// ever blocking the loop or leaving a reader behind.
class LineInput {
 public:
  virtual ~LineInput() = default;
  // Calls `on_line` with each line (its end-of-line removed), then `on_end` once when the input
  // ends, all on the loop's thread and never inside this call. Call once, on the loop's thread.
  virtual void start(std::function<void(std::string line)> on_line, std::function<void()> on_end) = 0;
  // Stops reading: no callback runs after this returns. Call on the loop's thread.
  virtual void stop() = 0;
};

}  // namespace hushwave::platform
