#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "bridge/json.h"
#include "output/ring_buffer.h"
#include "platform/audio.h"

namespace hushwave::output {

struct PlaybackStatus {
  bool running = false;
  std::string backend;
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
  std::optional<int> sample_rate;
  std::optional<int> channels;
  std::optional<std::string> sample_format;
  std::uint64_t buffered_frames = 0;
  std::uint64_t underruns = 0;
  std::uint64_t dropped_frames = 0;
  std::optional<std::string> reason;
};

Json to_json(const PlaybackStatus& status);

struct SharedStatus {
  std::mutex mutex;
  PlaybackStatus value;
};

struct Probe {
  std::optional<std::string> device_id;
  std::optional<std::string> name;
  std::optional<int> sample_rate;
  std::optional<int> channels;
  std::optional<std::string> sample_format;
  bool ready = false;
  std::optional<std::string> reason;
};

Json to_json(const Probe& probe);

// The stream's data callback: pulls frames from the ring buffer and writes them in the device's
// channel layout and format; silence once the running flag is clear. It takes no lock and
// allocates nothing: the status reads the buffer's counters itself.
struct PlaybackFeeder {
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<OutputRingBuffer> buffer;
  platform::audio::StreamConfig config;

  void operator()(void* data, std::size_t samples) const;
};

// Native output playback: one stream at a time, fed from the ring buffer.
// Lock order: state, then status.
class OutputPlaybackState {
 public:
  explicit OutputPlaybackState(std::shared_ptr<platform::audio::OutputHost> host);
  ~OutputPlaybackState();
  OutputPlaybackState(const OutputPlaybackState&) = delete;
  OutputPlaybackState& operator=(const OutputPlaybackState&) = delete;

  Result<PlaybackStatus> start(const std::optional<std::string>& device_id);
  void stop();
  Status push(std::span<const float> samples);
  PlaybackStatus status();
  Probe probe(const std::optional<std::string>& device_id);

  platform::audio::OutputHost& host() { return *host_; }

 private:
  PlaybackStatus idle() const;

  std::shared_ptr<platform::audio::OutputHost> host_;
  std::mutex mutex_;
  std::unique_ptr<platform::audio::OutputStream> stream_;
  std::shared_ptr<SharedStatus> status_ = std::make_shared<SharedStatus>();
  std::shared_ptr<OutputRingBuffer> buffer_;
  std::shared_ptr<std::atomic<bool>> running_;
};

}  // namespace hushwave::output
