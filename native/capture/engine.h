#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/channel.h"
#include "bridge/json.h"
#include "platform/audio.h"

namespace hushwave::capture {

inline constexpr const char* kTapName = "Hushwave System Tap";
inline constexpr const char* kAggregateName = "Hushwave Aggregate";
inline constexpr const char* kAggregateUidPrefix = "app.hushwave.desktop.aggregate.";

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

// What the IO procedure sees: its channel and its own reference to the active flag.
struct IoContext {
  bridge::ChannelPtr channel;
  std::shared_ptr<std::atomic<bool>> active;
  std::string text;  // reused encoding buffer
};

// The IO procedure: one Sample-channel block per cycle while the flag is set.
void capture_io_proc(const platform::audio::IoBufferList* input, platform::audio::IoBufferList* output, void* context);

struct CaptureSession {
  std::unique_ptr<IoContext> context;
  platform::audio::ObjectId io_proc = 0;
  platform::audio::ObjectId tap = 0;
  platform::audio::ObjectId aggregate = 0;
};

// The one capture engine of the process.
class CaptureState {
 public:
  // Recovers taps a dead Hushwave left behind before anything else can capture.
  explicit CaptureState(std::shared_ptr<platform::audio::ProcessTapBackend> backend);
  ~CaptureState();
  CaptureState(const CaptureState&) = delete;
  CaptureState& operator=(const CaptureState&) = delete;

  // Empty on success, else the error text.
  std::optional<std::string> start(bridge::ChannelPtr channel, std::optional<std::string> target_id);
  void stop();
  CaptureStatus status() const;

  platform::audio::ProcessTapBackend& backend() { return *backend_; }

 private:
  std::optional<std::string> fail(std::string text);
  void teardown(CaptureSession& session);

  std::shared_ptr<platform::audio::ProcessTapBackend> backend_;
  std::shared_ptr<std::atomic<bool>> active_ = std::make_shared<std::atomic<bool>>(false);
  // Lock order: session, then status.
  std::mutex session_mutex_;
  std::optional<CaptureSession> session_;
  mutable std::mutex status_mutex_;
  CaptureStatus status_;
};

}  // namespace hushwave::capture
