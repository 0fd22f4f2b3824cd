#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/json.h"
#include "platform/event_loop.h"

namespace hushwave::bridge {

// An ordered host → page channel. send() may be called from any thread (the capture IO thread
// among them); messages reach the sink on the main loop, in order, never blocking the sender.
class Channel : public std::enable_shared_from_this<Channel> {
 public:
  using Sink = std::function<void(std::uint64_t id, const std::string& json_text)>;

  Channel(std::uint64_t id, platform::EventLoop& loop, Sink sink);
  std::uint64_t id() const { return id_; }
  void send(const Json& message);
  // For hot paths that encode their own JSON text.
  void send_text(std::string json_text);

 private:
  void drain();

  const std::uint64_t id_;
  platform::EventLoop& loop_;
  const Sink sink_;
  std::mutex mutex_;
  std::deque<std::string> pending_;
  bool drain_scheduled_ = false;
};

using ChannelPtr = std::shared_ptr<Channel>;

// How a transport turns a page's channel id into a channel (nullptr: no such channel).
using ChannelResolver = std::function<ChannelPtr(std::uint64_t id)>;

}  // namespace hushwave::bridge
