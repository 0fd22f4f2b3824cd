#include "bridge/channel.h"

namespace hushwave::bridge {

Channel::Channel(std::uint64_t id, platform::EventLoop& loop, Sink sink)
    : id_(id), loop_(loop), sink_(std::move(sink)) {}

void Channel::send(const Json& message) { send_text(message.dump(-1, ' ', false, Json::error_handler_t::replace)); }

void Channel::send_text(std::string json_text) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(json_text));
  if (drain_scheduled_) return;
  drain_scheduled_ = true;
  // The pending drain keeps the channel alive, so messages sent just before its owner drops it
  // are still delivered.
  loop_.post([self = shared_from_this()] { self->drain(); });
}

void Channel::drain() {
  std::deque<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    drain_scheduled_ = false;
  }
  for (const auto& text : batch) sink_(id_, text);
}

}  // namespace hushwave::bridge
