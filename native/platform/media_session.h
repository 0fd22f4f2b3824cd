#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace hushwave::platform {

// One media player of the desktop's media session (MPRIS on Linux), as read at one moment.
struct MediaPlayer {
  std::string bus_name;
  std::string playback_status;  // "Playing", "Paused", "Stopped", or empty when not told
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> art_url;
  std::optional<std::string> track_id;
  std::optional<std::int64_t> length_us;
  std::optional<std::string> desktop_entry;
  std::optional<std::string> identity;
  // Larger is later; 0 when the player was not seen changing.
  std::uint64_t last_change = 0;
};

enum class MediaMethod { Play, Pause, PlayPause, Next, Previous };

// A decoded cover image.
class Artwork {
 public:
  virtual ~Artwork() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The image losslessly as PNG, at its full size.
  virtual Result<std::string> png() const = 0;
};

// The desktop's media players. Every call blocks on the session bus for at most a bounded time,
// so callers keep them off the main loop; a player that vanishes or hangs gives a failure.
class MediaSession {
 public:
  virtual ~MediaSession() = default;
  // Every player but Hushwave's own; failure only when the session bus cannot be reached.
  virtual Result<std::vector<MediaPlayer>> players() = 0;
  // Seconds, read fresh; nullopt when the player keeps no position.
  virtual Result<std::optional<double>> position(const std::string& bus_name) = 0;
  virtual std::optional<int> owner_pid(const std::string& bus_name) = 0;
  virtual Status call(const std::string& bus_name, MediaMethod method) = 0;
  virtual Status set_position(const std::string& bus_name, const std::string& track_id, std::int64_t microseconds) = 0;
  // file: and data: addresses only; nullptr when there is nothing to decode.
  virtual std::unique_ptr<Artwork> artwork(const std::string& url) = 0;
};

// A top-level window of the desktop, for reading browsers' page titles.
struct DesktopWindow {
  std::optional<int> pid;
  std::string title;
};

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  // In the window manager's client-list order (oldest first); failure without a display.
  virtual Result<std::vector<DesktopWindow>> list() = 0;
};

struct ChildOutcome {
  int exit_status = 0;  // 128 + signal when killed by one
  std::string standard_output;
};

// Runs a program from an argument vector (never a shell) and collects its standard output. A
// child still running at the time-out is killed with its process group, and the run fails.
class ChildRunner {
 public:
  virtual ~ChildRunner() = default;
  virtual Result<ChildOutcome> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) = 0;
};

}  // namespace hushwave::platform
