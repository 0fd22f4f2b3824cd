#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "bridge/channel.h"
#include "bridge/json.h"
#include "capture/session.h"
#include "platform/audio.h"

namespace hushwave::capture {

inline constexpr const char* kTapName = "Hushwave System Tap";
inline constexpr const char* kAggregateName = "Hushwave Aggregate";
inline constexpr const char* kAggregateUidPrefix = HUSHWAVE_APP_ID ".aggregate.";

struct CaptureStatus {
  bool running = false;
  std::string backend = "none";
  std::optional<int> sample_rate;
  std::optional<int> channels;
  std::optional<std::string> target_id;
  std::optional<std::string> target;
  std::optional<std::string> target_bundle_id;

  bool operator==(const CaptureStatus&) const = default;
};

Json to_json(const CaptureStatus& status);

// The IO procedure (context: an IoContext): while its session's flag is set, each cycle's frames
// go onto its channel's byte stream as interleaved stereo 32-bit floats.
void capture_io_proc(const platform::audio::IoBufferList* input, platform::audio::IoBufferList* output, void* context);

// The one capture engine of the process. Starts and stops run one at a time (a start holds the
// session lock throughout), so the stored session, its running IO procedure and the status
// always change together; status reads take only the status lock and never wait for a start.
class CaptureState {
 public:
  // Recovers taps a dead Hushwave left behind before anything else can capture. `own_pid` is
  // this process, as the platform reports it.
  CaptureState(std::shared_ptr<platform::audio::ProcessTapBackend> backend, int own_pid);
  ~CaptureState();
  CaptureState(const CaptureState&) = delete;
  CaptureState& operator=(const CaptureState&) = delete;

  Status start(bridge::ChannelPtr channel, std::optional<std::string> target_id);
  void stop();
  CaptureStatus status() const;

  platform::audio::ProcessTapBackend& backend() { return *backend_; }

 private:
  // These run with the session lock held.
  Result<platform::audio::TapDescription> describe_tap(bool per_process, platform::audio::ObjectId object);
  Result<CaptureSession> open_session(bridge::ChannelPtr channel, const platform::audio::TapDescription& description);
  void end_session();

  std::shared_ptr<platform::audio::ProcessTapBackend> backend_;
  const int own_pid_;
  // Lock order: session, then status.
  std::mutex session_mutex_;
  std::optional<CaptureSession> session_;
  mutable std::mutex status_mutex_;
  CaptureStatus status_;
};

}  // namespace hushwave::capture
