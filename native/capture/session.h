#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/channel.h"
#include "platform/audio.h"

// What one running capture owns, and the order in which it gives it back.
namespace hushwave::capture {

// What the IO procedure sees: its own session's channel and active flag, nothing shared with
// another session.
struct IoContext {
  // Stereo float frames in one piece of a block on the channel's byte stream.
  static constexpr std::size_t kPieceFrames = bridge::Channel::kMaxBytesPerSend / (2 * sizeof(float));

  explicit IoContext(bridge::ChannelPtr c) : channel(std::move(c)), interleaved(kPieceFrames * 2) {}
  IoContext(const IoContext&) = delete;
  IoContext& operator=(const IoContext&) = delete;

  // Usually the channel's last holder: the page's stream ends with the session.
  bridge::ChannelPtr channel;
  std::atomic<bool> active{true};
  // Made before the first cycle, so the IO thread never allocates.
  std::vector<float> interleaved;
};

// One platform object, released by `Release` when its holder goes; a move hands it on.
template <typename Release>
class Held {
 public:
  Held() = default;
  explicit Held(Release release) : release_(std::move(release)) {}
  Held(Held&& other) noexcept : release_(std::exchange(other.release_, std::nullopt)) {}
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      reset();
      release_ = std::exchange(other.release_, std::nullopt);
    }
    return *this;
  }
  ~Held() { reset(); }

  void reset() {
    if (auto release = std::exchange(release_, std::nullopt)) (*release)();
  }

 private:
  std::optional<Release> release_;
};

struct DestroyTap {
  platform::audio::ProcessTapBackend* backend;
  platform::audio::ObjectId tap;
  void operator()() const { backend->destroy_process_tap(tap); }
};

struct DestroyAggregate {
  platform::audio::ProcessTapBackend* backend;
  platform::audio::ObjectId device;
  void operator()() const { backend->destroy_aggregate_device(device); }
};

struct DestroyIoProc {
  platform::audio::ProcessTapBackend* backend;
  platform::audio::ObjectId device;
  platform::audio::ObjectId io_proc;
  void operator()() const { backend->destroy_io_proc(device, io_proc); }
};

struct StopDevice {
  platform::audio::ProcessTapBackend* backend;
  platform::audio::ObjectId device;
  platform::audio::ObjectId io_proc;
  void operator()() const { backend->stop_device(device, io_proc); }
};

// Filled step by step as a start creates each object. Members go in reverse order of
// declaration, which is the platform's release order: stop the device, destroy the IO
// procedure, the aggregate device, the tap, and only then free the context the procedure used.
// A start that fails part-way releases exactly what it made by dropping its unfinished session.
struct CaptureSession {
  CaptureSession() = default;
  CaptureSession(CaptureSession&&) = default;
  CaptureSession& operator=(CaptureSession&&) = delete;

  std::unique_ptr<IoContext> context;
  Held<DestroyTap> tap;
  Held<DestroyAggregate> aggregate;
  Held<DestroyIoProc> io_proc;
  Held<StopDevice> started;
};

}  // namespace hushwave::capture
