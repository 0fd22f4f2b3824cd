/*
 * Splits the text at newlines and posts each line, then the end, to the loop in one go. "a\nb\n"
 * gives "a" and "b" with no empty line after them.
 */
#include "platform/sim/sim_line_input.h"

namespace hushwave::platform::sim {

void SimLineInput::start(std::function<void(std::string line)> on_line, std::function<void()> on_end) {
  // A fresh token also silences lines still queued from an earlier `start`.
  live_ = std::make_shared<bool>(true);
  std::weak_ptr<bool> live = live_;
  std::size_t begin = 0;
  while (begin < text_.size()) {
    auto end = text_.find('\n', begin);
    if (end == std::string::npos) end = text_.size();
    loop_.post([live, on_line, line = text_.substr(begin, end - begin)] {
      if (live.lock()) on_line(line);
    });
    begin = end + 1;
  }
  loop_.post([live, on_end = std::move(on_end)] {
    if (live.lock()) on_end();
  });
}

void SimLineInput::stop() { live_.reset(); }

}  // namespace hushwave::platform::sim
