#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace hushwave::shell {

// Process-wide panel facts. Commands may read them off the main thread, hence the atomics.
struct PanelState {
  std::atomic<bool> detached{false};
  std::atomic<bool> move_pending{false};

  void save_position(std::int32_t x, std::int32_t y) {
    std::lock_guard lock(position_mutex_);
    saved_position_ = {x, y};
  }
  std::optional<std::pair<std::int32_t, std::int32_t>> saved_position() const {
    std::lock_guard lock(position_mutex_);
    return saved_position_;
  }

 private:
  mutable std::mutex position_mutex_;
  std::optional<std::pair<std::int32_t, std::int32_t>> saved_position_;
};

}  // namespace hushwave::shell
