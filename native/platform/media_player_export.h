#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace hushwave::platform {

// What the desktop shows of Hushwave's own media player.
struct ExportedPlayerState {
  std::string playback_status = "Stopped";  // "Playing", "Paused" or "Stopped"
  std::string title;
  std::string artist;
  std::optional<std::string> art_url;
  double volume = 1.0;
  bool can_go_next = false;
  bool can_go_previous = false;
  bool can_play = false;
  bool can_pause = false;
};

// What the desktop's media controls ask of it: "play", "pause", "playPause", "stop", "next",
// "previous", or "setVolume" with `volume`.
struct ExportedPlayerAction {
  std::string action;
  std::optional<double> volume;
};

// Hushwave as a media player of the desktop (org.mpris.MediaPlayer2.hushwave on Linux). Used on
// the main loop only; actions arrive there too.
class MediaPlayerExport {
 public:
  virtual ~MediaPlayerExport() = default;
  // Publishes the player, or replaces the receiver of its actions when it already is.
  virtual Status start(std::function<void(const ExportedPlayerAction&)> on_action) = 0;
  // Tells the desktop of every change.
  virtual void set_state(const ExportedPlayerState& state) = 0;
};

}  // namespace hushwave::platform
