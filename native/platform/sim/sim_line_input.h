#pragma once

#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "platform/line_input.h"

namespace hushwave::platform::sim {

// Lines of a fixed text, handed to the loop as if they had been typed, then the end of input.
class SimLineInput final : public LineInput {
 public:
  SimLineInput(EventLoop& loop, std::string text) : loop_(loop), text_(std::move(text)) {}
  ~SimLineInput() override { stop(); }

  void start(std::function<void(std::string line)> on_line, std::function<void()> on_end) override;
  void stop() override;

 private:
  EventLoop& loop_;
  std::string text_;
  // Shared with the posted lines; cleared by stop() so none of them runs after it.
  std::shared_ptr<bool> live_;
};

}  // namespace hushwave::platform::sim
