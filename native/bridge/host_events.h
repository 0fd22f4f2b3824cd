#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/event_registry.h"
#include "bridge/json.h"
#include "platform/event_loop.h"

namespace hushwave::bridge {

// Events the host sends its page unasked (tray actions, shortcuts, progress). emit() may be
// called from any thread; events reach the sink on the main loop in the order they were
// emitted. While no page is there to receive them they wait, up to `capacity`; past that the
// oldest are dropped.
class HostEvents {
 public:
  using Sink = std::function<void(const std::string& name, const std::string& payload_json)>;
  static constexpr std::size_t kDefaultCapacity = 256;

  HostEvents(platform::EventLoop& loop, const EventRegistry& registry, std::size_t capacity = kDefaultCapacity);
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;

  // Refuses an event the registry does not know or a payload of the wrong shape.
  Status emit(std::string_view name, const Json& payload);

  // Main loop only: a page is ready to receive events (waiting ones go first), or is gone.
  void connect(Sink sink);
  void disconnect();

 private:
  struct Pending {
    std::string name;
    std::string payload_json;
  };
  void schedule_drain();  // with mutex_ held
  void drain();

  platform::EventLoop& loop_;
  const EventRegistry& registry_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::deque<Pending> pending_;
  Sink sink_;
  bool drain_scheduled_ = false;
  std::size_t dropped_ = 0;
};

}  // namespace hushwave::bridge
