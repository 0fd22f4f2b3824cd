#include "bridge/host_events.h"

#include <iostream>
#include <utility>

namespace hushwave::bridge {

HostEvents::HostEvents(platform::EventLoop& loop, const EventRegistry& registry, std::size_t capacity)
    : loop_(loop), registry_(registry), capacity_(capacity == 0 ? 1 : capacity) {}

Status HostEvents::emit(std::string_view name, const Json& payload) {
  if (auto checked = registry_.check(name, payload); !checked) return checked;
  // Encoded on the emitting thread, so the main loop only hands text over.
  Pending event{std::string(name), payload.dump(-1, ' ', false, Json::error_handler_t::replace)};
  std::lock_guard lock(mutex_);
  if (pending_.size() == capacity_) {
    pending_.pop_front();
    // Said once per run of drops, so a flood of events does not flood the log too.
    if (dropped_++ == 0) std::cerr << "[host] host event queue full; dropping the oldest\n";
  }
  pending_.push_back(std::move(event));
  schedule_drain();
  return {};
}

void HostEvents::connect(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
  schedule_drain();
}

void HostEvents::disconnect() {
  std::lock_guard lock(mutex_);
  sink_ = nullptr;
}

void HostEvents::schedule_drain() {
  if (!sink_ || drain_scheduled_ || pending_.empty()) return;
  drain_scheduled_ = true;
  loop_.post([this] { drain(); });
}

void HostEvents::drain() {
  std::deque<Pending> batch;
  Sink sink;
  {
    std::lock_guard lock(mutex_);
    drain_scheduled_ = false;
    if (!sink_) return;  // the page went away since; the events wait for the next one
    batch.swap(pending_);
    dropped_ = 0;
    sink = sink_;
  }
  // Outside the lock: a sink that emits again must not deadlock.
  for (const auto& event : batch) sink(event.name, event.payload_json);
}

}  // namespace hushwave::bridge
