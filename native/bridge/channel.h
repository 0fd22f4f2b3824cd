#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/json.h"
#include "platform/byte_stream.h"
#include "platform/event_loop.h"

namespace hushwave::bridge {

// An ordered host → page channel. send() may be called from any thread; messages reach the sink
// on the main loop, in order, never blocking the sender. Beside its messages a channel may have a
// byte stream for bulk data, such as captured sound, that the page reads as it comes; the stream
// ends when the channel goes.
class Channel : public std::enable_shared_from_this<Channel> {
 public:
  using Sink = std::function<void(std::uint64_t id, const std::string& json_text)>;
  // The most one send_bytes takes; larger blocks go in pieces.
  static constexpr std::size_t kMaxBytesPerSend = 64 * 1024;

  Channel(std::uint64_t id, platform::EventLoop& loop, Sink sink,
          std::unique_ptr<platform::ByteStreamWriter> bytes = nullptr);
  std::uint64_t id() const { return id_; }
  void send(const Json& message);
  // For hot paths that encode their own JSON text.
  void send_text(std::string json_text);

  // Onto the byte stream, whole, or dropped whole and counted (no room, no reader, no stream).
  // Safe on an audio thread: it never allocates, locks or waits. One thread at a time.
  bool send_bytes(const void* data, std::size_t size) noexcept;
  std::uint64_t dropped_byte_sends() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void drain();

  const std::uint64_t id_;
  platform::EventLoop& loop_;
  const Sink sink_;
  std::mutex mutex_;
  std::deque<std::string> pending_;
  bool drain_scheduled_ = false;
  std::unique_ptr<platform::ByteStreamWriter> bytes_;
  std::atomic<std::uint64_t> dropped_{0};
};

using ChannelPtr = std::shared_ptr<Channel>;

// How a transport turns a page's channel id into a channel (nullptr: no such channel).
using ChannelResolver = std::function<ChannelPtr(std::uint64_t id)>;

}  // namespace hushwave::bridge
