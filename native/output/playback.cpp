#include "output/playback.h"

#include <algorithm>
#include <cstring>

#include "output/devices.h"
#include "output/sample_format.h"

namespace hushwave::output {
namespace {

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json nullable(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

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

void PlaybackFeeder::operator()(void* data, std::size_t samples) {
  if (!running->load(std::memory_order_acquire)) {
    write_silence(config.format, data, samples);
    return;
  }
  const std::size_t c = std::max<std::size_t>(1, config.channels);
  const std::size_t frames = samples / c;
  // Zeroed first, so channels past the second and a partial trailing frame are silent too.
  scratch.assign(samples, 0.0f);
  std::uint64_t buffered, underruns, dropped;
  {
    std::lock_guard lock(buffer->mutex);
    float left = 0, right = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      if (!buffer->pop_frame(left, right)) continue;
      if (c == 1) {
        scratch[f] = (left + right) * 0.5f;
      } else {
        scratch[f * c] = left;
        scratch[f * c + 1] = right;
      }
    }
    buffered = buffer->buffered_frames();
    underruns = buffer->underruns;
    dropped = buffer->dropped;
  }
  convert_samples(scratch.data(), samples, config.format, data);
  std::lock_guard lock(status->mutex);
  status->value.buffered_frames = buffered;
  status->value.underruns = underruns;
  status->value.dropped_frames = dropped;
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

std::variant<PlaybackStatus, std::string> OutputPlaybackState::start(const std::optional<std::string>& device_id) {
  std::lock_guard lock(mutex_);
  if (stream_) return std::string("Native output playback is already running.");
  auto resolved = resolve_device(*host_, device_id);
  if (auto* error = std::get_if<std::string>(&resolved)) return *error;
  const auto& device = std::get<platform::audio::OutputDevice>(resolved);
  auto id = uid_id(*host_, device);
  auto label = device_label(device);
  auto config = host_->default_config(device);
  if (!config) return "Failed to load the default native output config: " + config.error;

  auto buffer = std::make_shared<OutputRingBuffer>(config.value->sample_rate);
  auto running = std::make_shared<std::atomic<bool>>(true);
  if (!is_supported(config.value->format)) {
    return "Native output playback does not support the sample format '" +
           std::string(format_name(config.value->format)) + "'.";
  }
  auto status = status_;
  auto stream = host_->build_stream(device, *config.value, PlaybackFeeder{running, buffer, status, *config.value, {}},
                                    [status](const std::string& description) {
                                      std::lock_guard status_lock(status->mutex);
                                      status->value.reason = "Native output stream error: " + description;
                                    });
  if (!stream) return "Failed to open a native output stream: " + stream.error;
  if (auto error = (*stream.value)->play(); !error.empty()) {
    stream.value->reset();
    return "Failed to start native output playback: " + error;
  }

  PlaybackStatus playing = idle();
  playing.running = true;
  playing.device_id = id;
  playing.device_name = label;
  playing.sample_rate = static_cast<int>(config.value->sample_rate);
  playing.channels = config.value->channels;
  playing.sample_format = std::string(format_name(config.value->format));
  {
    std::lock_guard status_lock(status_->mutex);
    status_->value = playing;
  }
  stream_ = std::move(*stream.value);
  buffer_ = std::move(buffer);
  running_ = std::move(running);
  return playing;
}

void OutputPlaybackState::stop() {
  std::lock_guard lock(mutex_);
  if (running_) running_->store(false);
  running_.reset();
  stream_.reset();
  buffer_.reset();
  std::lock_guard status_lock(status_->mutex);
  status_->value = idle();
}

std::optional<std::string> OutputPlaybackState::push(std::span<const float> samples) {
  std::shared_ptr<OutputRingBuffer> buffer;
  std::shared_ptr<SharedStatus> status;
  {
    std::lock_guard lock(mutex_);
    buffer = buffer_;
    status = status_;
  }
  if (!buffer) return std::string("Native output playback is not running.");
  if (samples.empty()) return std::nullopt;
  std::lock_guard buffer_lock(buffer->mutex);
  buffer->push(samples);
  std::lock_guard status_lock(status->mutex);
  status->value.buffered_frames = buffer->buffered_frames();
  status->value.underruns = buffer->underruns;
  status->value.dropped_frames = buffer->dropped;
  return std::nullopt;
}

PlaybackStatus OutputPlaybackState::status() {
  std::lock_guard lock(mutex_);
  std::lock_guard status_lock(status_->mutex);
  return status_->value;
}

Probe OutputPlaybackState::probe(const std::optional<std::string>& device_id) {
  Probe probe;
  auto resolved = resolve_device(*host_, device_id);
  if (auto* error = std::get_if<std::string>(&resolved)) {
    probe.reason = *error;
    return probe;
  }
  const auto& device = std::get<platform::audio::OutputDevice>(resolved);
  probe.device_id = uid_id(*host_, device);
  probe.name = device_label(device);
  auto config = host_->default_config(device);
  if (!config) {
    probe.reason = "Failed to load the default native output config: " + config.error;
    return probe;
  }
  probe.sample_rate = static_cast<int>(config.value->sample_rate);
  probe.channels = config.value->channels;
  probe.sample_format = std::string(format_name(config.value->format));
  const auto bytes = sample_bytes(config.value->format);
  auto stream = host_->build_stream(
      device, *config.value, [bytes](void* data, std::size_t samples) { std::memset(data, 0, samples * bytes); },
      [](const std::string&) {});
  std::string error = stream ? (*stream.value)->play() : stream.error;
  if (stream) stream.value->reset();
  if (error.empty()) {
    probe.ready = true;
  } else {
    probe.reason = "Failed to open a native output stream on " + *probe.name + ": " + error;
  }
  return probe;
}

}  // namespace hushwave::output
