/*
 * Runs native playback: start opens a device's stream and creates a ring buffer, push fills that
 * buffer, and the stream's data callback, PlaybackFeeder, drains it in the device's layout and
 * format. The state mutex guards the stream, buffer and running flag, while the status has its own
 * mutex because the stream's error callback writes to it too. Callbacks hold shared pointers to
 * what they use, not the state object. A second start fails until stop has run; probe opens a
 * stream of its own and leaves playback state alone.
 */
#include "output/playback.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "output/devices.h"
#include "output/sample_format.h"

namespace hushwave::output {
namespace {

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json nullable(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

// Unlike device_id, gives no id at all for a device without a UID, instead of one made from its
// label.
std::optional<std::string> uid_id(const platform::audio::OutputHost& host,
                                  const platform::audio::OutputDevice& device) {
  if (!device.uid) return std::nullopt;
  return host.id_prefix() + ":" + *device.uid;
}

}  // namespace

Json to_json(const PlaybackStatus& s) {
  return Json{{"running", s.running},
              {"backend", s.backend},
              {"deviceId", nullable(s.device_id)},
              {"deviceName", nullable(s.device_name)},
              {"sampleRate", nullable(s.sample_rate)},
              {"channels", nullable(s.channels)},
              {"sampleFormat", nullable(s.sample_format)},
              {"bufferedFrames", s.buffered_frames},
              {"underruns", s.underruns},
              {"droppedFrames", s.dropped_frames},
              {"reason", nullable(s.reason)}};
}

Json to_json(const Probe& p) {
  return Json{{"deviceId", nullable(p.device_id)},
              {"name", nullable(p.name)},
              {"sampleRate", nullable(p.sample_rate)},
              {"channels", nullable(p.channels)},
              {"sampleFormat", nullable(p.sample_format)},
              {"ready", p.ready},
              {"reason", nullable(p.reason)}};
}

// `samples` counts single values over all channels, not frames: 1024 samples on a stereo device
// are 512 frames.
void PlaybackFeeder::operator()(void* data, std::size_t samples) const {
  if (!running->load(std::memory_order_acquire)) {
    write_silence(config.format, data, samples);
    return;
  }
  // A channel count of 0 is treated as 1, which keeps the division below valid.
  const std::size_t c = std::max<std::size_t>(1, config.channels);
  const std::size_t frames = samples / c;
  const std::size_t bytes = sample_bytes(config.format);
  auto* out = static_cast<unsigned char*>(data);
  // Converted through a small chunk on the stack, never a heap buffer.
  std::array<float, 512> chunk;
  std::size_t filled = 0;
  // Moves `out` on by bytes, as the sample size is known only at run time: a full chunk of 512
  // 16-bit samples advances it by 1024.
  auto flush = [&] {
    convert_samples(chunk.data(), filled, config.format, out);
    out += filled * bytes;
    filled = 0;
  };
  float left = 0, right = 0;
  bool have = false;
  // A frame is popped once, at its first channel, and `have` holds for its remaining channels. If
  // the buffer is empty the whole frame is silent and pop_frame counts one underrun; the next
  // frame tries again.
  for (std::size_t frame = 0, channel = 0, i = 0; i < samples; ++i) {
    // Channels past the second and a partial trailing frame stay silent.
    if (channel == 0) have = frame < frames && buffer->pop_frame(left, right);
    float value = 0.0f;
    // Mono gets the average, so left 0.5 and right 0.25 give 0.375. With six channels the first
    // two carry left and right and the other four get 0. Silence is written as 0.0f and converted
    // like any sample, so unsigned formats receive their midpoint.
    if (have) value = c == 1 ? (left + right) * 0.5f : channel == 0 ? left : channel == 1 ? right : 0.0f;
    chunk[filled++] = value;
    if (filled == chunk.size()) flush();
    if (++channel == c) {
      channel = 0;
      ++frame;
    }
  }
  // Writes the remainder that did not fill a chunk; 1300 samples flush twice in the loop and leave
  // 276 for here.
  flush();
}

OutputPlaybackState::OutputPlaybackState(std::shared_ptr<platform::audio::OutputHost> host) : host_(std::move(host)) {
  status_->value = idle();
}

OutputPlaybackState::~OutputPlaybackState() { stop(); }

PlaybackStatus OutputPlaybackState::idle() const {
  PlaybackStatus status;
  status.backend = host_->backend();
  return status;
}

Result<PlaybackStatus> OutputPlaybackState::start(const std::optional<std::string>& device_id) {
  std::lock_guard lock(mutex_);
  // `stream_` is set only once playback has begun, so a failed start leaves it null and start may
  // be called again.
  if (stream_) return Failure{"Native output playback is already running."};
  auto device = resolve_device(*host_, device_id);
  if (!device) return Failure{device.error()};
  auto id = uid_id(*host_, *device);
  auto label = device_label(*device);
  auto config = host_->default_config(*device);
  if (!config) return Failure{"Failed to load the default native output config: " + config.error()};

  // At 48000 Hz the buffer holds 12000 frames. Its bound has a high-water mark of 2048 + 2 * 960 =
  // 3968 frames and a target of 2048 + 960 = 3008.
  auto buffer = std::make_shared<OutputRingBuffer>(config->sample_rate, FillBound::for_rate(config->sample_rate));
  auto running = std::make_shared<std::atomic<bool>>(true);
  if (!is_supported(config->format)) {
    return Failure{"Native output playback does not support the sample format '" +
                   std::string(format_name(config->format)) + "'."};
  }
  // The error callback captures the shared status instead of `this`, so it needs neither the state
  // object nor its mutex. It changes the reason only: `running` still reads true after a stream
  // error, until stop is called.
  auto status = status_;
  auto stream = host_->build_stream(*device, *config, PlaybackFeeder{running, buffer, *config},
                                    [status](const std::string& description) {
                                      std::lock_guard status_lock(status->mutex);
                                      status->value.reason = "Native output stream error: " + description;
                                    });
  if (!stream) return Failure{"Failed to open a native output stream: " + stream.error()};
  if (auto played = (*stream)->play(); !played) {
    stream->reset();
    return Failure{"Failed to start native output playback: " + played.error()};
  }

  // Starting from idle() gives zero counters and no reason left from an earlier run.
  PlaybackStatus playing = idle();
  playing.running = true;
  playing.device_id = id;
  playing.device_name = label;
  playing.sample_rate = static_cast<int>(config->sample_rate);
  playing.channels = config->channels;
  playing.sample_format = std::string(format_name(config->format));
  {
    std::lock_guard status_lock(status_->mutex);
    status_->value = playing;
  }
  stream_ = std::move(*stream);
  buffer_ = std::move(buffer);
  running_ = std::move(running);
  return playing;
}

// Clears the flag before destroying the stream, so a callback that runs in between writes silence.
// The feeder has its own references to flag and buffer, so resetting the members cannot free them
// under it. The status lock is taken only after the stream is gone, since the error callback uses
// the same lock. Calling stop again merely rewrites the idle status.
void OutputPlaybackState::stop() {
  std::lock_guard lock(mutex_);
  if (running_) running_->store(false);
  running_.reset();
  stream_.reset();
  buffer_.reset();
  std::lock_guard status_lock(status_->mutex);
  status_->value = idle();
}

Status OutputPlaybackState::push(std::span<const float> samples) {
  // The copied pointer keeps the buffer alive if stop runs meanwhile, and lets the samples be
  // written without holding the state mutex, so a push does not hold up start, stop or status.
  std::shared_ptr<OutputRingBuffer> buffer;
  {
    std::lock_guard lock(mutex_);
    buffer = buffer_;
  }
  if (!buffer) return Failure{"Native output playback is not running."};
  buffer->push(samples);
  return {};
}

PlaybackStatus OutputPlaybackState::status() {
  std::lock_guard lock(mutex_);
  PlaybackStatus status;
  {
    std::lock_guard status_lock(status_->mutex);
    status = status_->value;
  }
  // The counters live in the buffer while playing, so the data callback never takes a lock.
  if (buffer_) {
    // These overwrite the zeros stored at start; once stopped there is no buffer and the idle
    // zeros remain.
    status.buffered_frames = buffer_->buffered_frames();
    status.underruns = buffer_->underruns();
    status.dropped_frames = buffer_->dropped();
  }
  return status;
}

// Fills the result step by step, so a failure still returns what was learnt before it: a config
// error comes with the device's id and name.
Probe OutputPlaybackState::probe(const std::optional<std::string>& device_id) {
  Probe probe;
  auto device = resolve_device(*host_, device_id);
  if (!device) {
    probe.reason = device.error();
    return probe;
  }
  probe.device_id = uid_id(*host_, *device);
  probe.name = device_label(*device);
  auto config = host_->default_config(*device);
  if (!config) {
    probe.reason = "Failed to load the default native output config: " + config.error();
    return probe;
  }
  probe.sample_rate = static_cast<int>(config->sample_rate);
  probe.channels = config->channels;
  probe.sample_format = std::string(format_name(config->format));
  const auto bytes = sample_bytes(config->format);
  auto stream = host_->build_stream(
      *device, *config, [bytes](void* data, std::size_t samples) { std::memset(data, 0, samples * bytes); },
      [](const std::string&) {});
  // Folds a failure to open and a failure to play into one value, so both reach the same message
  // below.
  Status played = stream ? (*stream)->play() : Status(Failure{stream.error()});
  // Closes the trial stream before returning; `played` already holds the outcome.
  if (stream) stream->reset();
  if (played) {
    probe.ready = true;
  } else {
    probe.reason = "Failed to open a native output stream on " + *probe.name + ": " + played.error();
  }
  return probe;
}

}  // namespace hushwave::output
