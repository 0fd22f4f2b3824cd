/*
 * Stands in for the desktop's media services with tables and flags that a test fills in, and keeps
 * records the test can read back. The media session and the child runner lock their public mutex
 * in each method, so a test on another thread must hold it to touch their fields. The window list
 * and the exported player take no lock.
 */
#include "platform/sim/sim_media_session.h"

namespace hushwave::platform::sim {
namespace {

// Holds its own copy of the cover, so later changes to the table don't reach it, but it locks and
// counts through the session, which must outlive it.
class SimArtwork final : public Artwork {
 public:
  SimArtwork(SimMediaSession& owner, SimMediaSession::Cover cover) : owner_(owner), cover_(std::move(cover)) {}
  int width() const override { return cover_.width; }
  int height() const override { return cover_.height; }
  Result<std::string> png() const override {
    std::lock_guard lock(owner_.mutex);
    // Counted before the check, so failed encodings count too.
    ++owner_.png_encodings;
    if (!cover_.png) return Failure{"the simulated cover cannot be encoded"};
    return *cover_.png;
  }

 private:
  SimMediaSession& owner_;
  SimMediaSession::Cover cover_;
};

}  // namespace

Result<std::vector<MediaPlayer>> SimMediaSession::players() {
  std::lock_guard lock(mutex);
  if (players_failure) return Failure{*players_failure};
  return player_list;
}

Result<std::optional<double>> SimMediaSession::position(const std::string& bus_name) {
  std::lock_guard lock(mutex);
  // Recorded before the failure check, so a failed call shows up as well.
  calls.push_back("Position " + bus_name);
  if (position_failure) return Failure{*position_failure};
  auto it = positions.find(bus_name);
  // An unknown player is a success without a value, not a failure.
  return it == positions.end() ? std::optional<double>{} : std::optional<double>(it->second);
}

std::optional<int> SimMediaSession::owner_pid(const std::string& bus_name) {
  std::lock_guard lock(mutex);
  auto it = pids.find(bus_name);
  return it == pids.end() ? std::nullopt : std::optional<int>(it->second);
}

Status SimMediaSession::call(const std::string& bus_name, MediaMethod method) {
  // Indexed by the numeric value of `method`, so the order must match the enum's.
  const char* names[] = {"Play", "Pause", "PlayPause", "Next", "Previous"};
  std::lock_guard lock(mutex);
  calls.push_back(std::string(names[static_cast<int>(method)]) + " " + bus_name);
  if (call_failure) return Failure{*call_failure};
  return Status::success();
}

Status SimMediaSession::set_position(const std::string& bus_name, const std::string& track_id,
                                     std::int64_t microseconds) {
  std::lock_guard lock(mutex);
  calls.push_back("SetPosition " + bus_name + " " + track_id + " " + std::to_string(microseconds));
  if (call_failure) return Failure{*call_failure};
  return Status::success();
}

std::unique_ptr<Artwork> SimMediaSession::artwork(const std::string& url) {
  std::lock_guard lock(mutex);
  auto it = covers.find(url);
  if (it == covers.end()) return nullptr;
  return std::make_unique<SimArtwork>(*this, it->second);
}

// The time limit is ignored; a timeout is simulated by an answer without an outcome.
Result<ChildOutcome> SimChildRunner::run(const std::vector<std::string>& argv, std::chrono::milliseconds) {
  std::lock_guard lock(mutex);
  runs.push_back(argv);
  // The key leaves out the program: {"tool", "-v"} looks up {"-v"}. An empty argv has nothing to
  // skip, and stepping past its end would be undefined.
  auto it = answers.find(std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()));
  if (it == answers.end()) return ChildOutcome{1, ""};
  if (!it->second.outcome) return Failure{"the simulated program did not finish and was killed"};
  return *it->second.outcome;
}

Result<std::vector<DesktopWindow>> SimDesktopWindows::list() {
  // Counts reads that fail for lack of a display too.
  ++reads;
  if (!display) return Failure{"no X display"};
  return windows;
}

Status SimMediaPlayerExport::start(std::function<void(const ExportedPlayerAction&)> receiver) {
  // A failed start is not counted and keeps the earlier receiver.
  if (start_failure) return Failure{*start_failure};
  ++starts;
  on_action = std::move(receiver);
  return Status::success();
}

void SimMediaPlayerExport::set_state(const ExportedPlayerState& state) { states.push_back(state); }

void SimMediaPlayerExport::act(const ExportedPlayerAction& action) {
  // Before a successful `start` there is no receiver, and the action is dropped.
  if (on_action) on_action(action);
}

}  // namespace hushwave::platform::sim
