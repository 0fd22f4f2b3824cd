#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "media_session/now_playing.h"

namespace hushwave::media_session {

// The last browser record, kept 2.5 s so one-second polls read window titles less often.
class BrowserCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFreshFor{2500};

  // Locked for one lookup-and-store; a failed attempt stores nothing.
  template <typename Make>
  std::optional<NowPlaying> fresh_or(const std::string& bundle_id, Clock::time_point now, Make make) {
    std::lock_guard lock(mutex_);
    if (record_ && bundle_id_ == bundle_id && now - made_ < kFreshFor) return record_;
    auto made = make();
    if (made) {
      record_ = made;
      bundle_id_ = bundle_id;
      made_ = now;
    }
    return made;
  }

 private:
  std::mutex mutex_;
  std::optional<NowPlaying> record_;
  std::string bundle_id_;
  Clock::time_point made_{};
};

// The last artwork's data URL, so an unchanged track's cover is encoded once.
class ArtworkCache {
 public:
  struct Key {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    int width = 0;
    int height = 0;
    bool operator==(const Key&) const = default;
  };

  // `encode` gives the data URL or nullopt; a failure leaves the cache as it was.
  template <typename Encode>
  std::optional<std::string> url_or(const Key& key, Encode encode) {
    std::lock_guard lock(mutex_);
    if (entry_ && entry_->first == key) return entry_->second;
    auto url = encode();
    if (url) entry_ = std::make_pair(key, *url);
    return url;
  }

 private:
  std::mutex mutex_;
  std::optional<std::pair<Key, std::string>> entry_;
};

}  // namespace hushwave::media_session
