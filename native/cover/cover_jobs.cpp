/*
 * Passes a cover job's progress to the channel registered under its name, with the deque ordered
 * from oldest watch to newest.
 */
#include "cover/cover_jobs.h"

#include <algorithm>

namespace hushwave::cover {

void CoverJobs::watch(std::string job, bridge::ChannelPtr channel) {
  std::lock_guard lock(mutex_);
  // Dropping the old entry first makes a repeated job the newest, and stops it from evicting
  // another when the list is full.
  std::erase_if(channels_, [&](const auto& entry) { return entry.first == job; });
  if (channels_.size() == kMaxWatched) channels_.pop_front();
  channels_.emplace_back(std::move(job), std::move(channel));
}

void CoverJobs::report(std::string_view job, std::string_view stage, std::uint64_t done, std::uint64_t total) {
  if (observer_) observer_(stage, done, total);
  bridge::ChannelPtr channel;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& entry) { return entry.first == job; });
    if (it == channels_.end()) return;
    // Copied so the send runs outside the lock: a slow channel does not hold up other jobs, and
    // the pointer stays usable if `finish` runs meanwhile.
    channel = it->second;
  }
  channel->send(Json{{"stage", stage}, {"done", done}, {"total", total}});
}

void CoverJobs::finish(std::string_view job) {
  std::lock_guard lock(mutex_);
  std::erase_if(channels_, [&](const auto& entry) { return entry.first == job; });
}

std::size_t CoverJobs::watched() const {
  std::lock_guard lock(mutex_);
  return channels_.size();
}

}  // namespace hushwave::cover
