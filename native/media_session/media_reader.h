#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "media_session/now_playing.h"
#include "media_session/now_playing_caches.h"
#include "platform/media_session.h"

namespace hushwave::media_session {

// Where now-playing answers come from, in this order: the outside adapter (when a program is
// named), the desktop's media players, then a browser's window title. Any slot may be null.
struct MediaSources {
  std::string adapter_program;  // empty: no adapter
  platform::ChildRunner* runner = nullptr;
  platform::MediaSession* session = nullptr;
  platform::DesktopWindows* windows = nullptr;
  // A hung adapter is killed after this and the next source answers.
  std::chrono::milliseconds adapter_timeout{2000};
  std::function<BrowserCache::Clock::time_point()> now = [] { return BrowserCache::Clock::now(); };
};

// get_now_playing and media_command over the sources; callable from several threads at once.
class MediaReader {
 public:
  explicit MediaReader(MediaSources sources) : sources_(std::move(sources)) {}

  Result<NowPlaying> now_playing(const std::optional<std::string>& capture_target_bundle_id);
  Status command(const std::string& action, std::optional<double> seek_time);

 private:
  std::optional<platform::ChildOutcome> run_adapter(const std::vector<std::string>& arguments);
  Result<NowPlaying> from_player(const platform::MediaPlayer& player);
  std::optional<std::string> artwork_url(const platform::MediaPlayer& player);
  NowPlaying from_browser(const std::string& target_bundle_id);

  MediaSources sources_;
  BrowserCache browser_cache_;
  ArtworkCache artwork_cache_;
};

}  // namespace hushwave::media_session
