#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/media_player_export.h"
#include "platform/media_session.h"

namespace hushwave::platform::sim {

// Media players in memory. Each step fails with its `*_failure` text when set; every call made
// is recorded as "Method bus_name [argument]".
class SimMediaSession final : public MediaSession {
 public:
  struct Cover {
    int width = 0;
    int height = 0;
    std::optional<std::string> png;  // none: encoding fails
  };

  Result<std::vector<MediaPlayer>> players() override;
  Result<std::optional<double>> position(const std::string& bus_name) override;
  std::optional<int> owner_pid(const std::string& bus_name) override;
  Status call(const std::string& bus_name, MediaMethod method) override;
  Status set_position(const std::string& bus_name, const std::string& track_id, std::int64_t microseconds) override;
  std::unique_ptr<Artwork> artwork(const std::string& url) override;

  std::mutex mutex;
  std::vector<MediaPlayer> player_list;
  std::map<std::string, double> positions;
  std::map<std::string, int> pids;
  std::map<std::string, Cover> covers;  // by address
  std::optional<std::string> players_failure;
  std::optional<std::string> position_failure;
  std::optional<std::string> call_failure;
  std::vector<std::string> calls;
  int png_encodings = 0;
};

// Programs that "run" by answering from a table keyed by their arguments after the program.
class SimChildRunner final : public ChildRunner {
 public:
  struct Answer {
    std::optional<ChildOutcome> outcome;  // none: the run fails (could not start, or timed out)
  };
  Result<ChildOutcome> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override;

  std::mutex mutex;
  std::map<std::vector<std::string>, Answer> answers;  // missing: exit status 1, no output
  std::vector<std::vector<std::string>> runs;          // whole argv of each run
};

class SimDesktopWindows final : public DesktopWindows {
 public:
  Result<std::vector<DesktopWindow>> list() override;

  std::vector<DesktopWindow> windows;
  bool display = true;
  int reads = 0;
};

// Hushwave's own player, recording its state; `act` plays the desktop's side.
class SimMediaPlayerExport final : public MediaPlayerExport {
 public:
  Status start(std::function<void(const ExportedPlayerAction&)> on_action) override;
  void set_state(const ExportedPlayerState& state) override;
  void act(const ExportedPlayerAction& action);

  std::optional<std::string> start_failure;
  std::function<void(const ExportedPlayerAction&)> on_action;
  std::vector<ExportedPlayerState> states;
  int starts = 0;
};

}  // namespace hushwave::platform::sim
