/*
 * Queues JSON messages from other threads and delivers them to the sink in batches on the event
 * loop. The first send posts a drain and later ones join its batch, while send_bytes bypasses the
 * queue and writes straight to the stream.
 */
#include "bridge/channel.h"

namespace hushwave::bridge {

Channel::Channel(std::uint64_t id, platform::EventLoop& loop, Sink sink,
                 std::unique_ptr<platform::ByteStreamWriter> bytes)
    : id_(id), loop_(loop), sink_(std::move(sink)), bytes_(std::move(bytes)) {}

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

bool Channel::send_bytes(const void* data, std::size_t size) noexcept {
  if (bytes_ && size <= kMaxBytesPerSend && bytes_->write(data, size)) return true;
  dropped_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void Channel::drain() {
  std::deque<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping and clearing the flag under one lock means a later message schedules a new drain.
    // The sink runs unlocked, so it may send again.
    batch.swap(pending_);
    drain_scheduled_ = false;
  }
  for (const auto& text : batch) sink_(id_, text);
}

}  // namespace hushwave::bridge
