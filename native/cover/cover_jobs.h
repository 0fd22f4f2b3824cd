#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/channel.h"

namespace hushwave::cover {

// The page's progress channels by cover job. Safe from any thread.
class CoverJobs {
 public:
  // Jobs watched at once; a page that never posts its job loses the oldest watch, not memory.
  static constexpr std::size_t kMaxWatched = 32;

  void watch(std::string job, bridge::ChannelPtr channel);
  // {"stage", "done", "total"} on the job's channel, when it has one.
  void report(std::string_view job, std::string_view stage, std::uint64_t done, std::uint64_t total);
  // The job is over: its channel is let go.
  void finish(std::string_view job);
  std::size_t watched() const;

  // Also told of every report, watched or not (the terminal's progress bar). Set before any job.
  using Observer = std::function<void(std::string_view stage, std::uint64_t done, std::uint64_t total)>;
  void set_observer(Observer observer) { observer_ = std::move(observer); }

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<std::string, bridge::ChannelPtr>> channels_;
  Observer observer_;
};

}  // namespace hushwave::cover
