/*
 * Presents PulseAudio sinks as output devices and plays into them through callback-driven streams.
 * PulseOutput lists the sinks, resolves the default one, reads a sink's format and builds a stream
 * for it, keeping out sinks that carry the tap owner property. A built stream is connected but
 * corked until play(). When the server wants audio, on_write() runs on the mainloop thread and has
 * the data callback fill the buffer directly. The host and its streams share one PulseConnection
 * and work under its lock, which open() expects its caller to hold.
 */
#include "platform/linux/pulse_output.h"

#include <algorithm>

namespace hushwave::platform::linux_pulse {
namespace {

using audio::OutputDevice;
using audio::SampleFormat;

constexpr const char* kTapOwnerProp = "hushwave.tap.owner_pid";
constexpr const char* kPreviousDefaultProp = "hushwave.tap.previous_default";
// 20 ms. For 48000 Hz stereo float that is 960 frames of 8 bytes, so a target buffer of 7680
// bytes.
constexpr pa_usec_t kTargetLatencyUsec = 20000;

// Only the presence of the property counts; its value is not read.
bool is_tap(const SinkInfo& sink) { return sink.props.count(kTapOwnerProp) > 0; }

// The sink name fills both identifying fields, and the description is the readable name. An empty
// description becomes nullopt, not an empty label.
OutputDevice device_of(const SinkInfo& sink) {
  std::optional<std::string> name;
  if (!sink.description.empty()) name = sink.description;
  return {sink.name, sink.name, name};
}

// Keeps the kind and width of a sample and drops byte order and packing, since the server converts
// from our stream's format to the sink's. A-law and mu-law samples take 8 bits but expand to a
// wider range, hence I16.
std::optional<SampleFormat> format_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8:
      return SampleFormat::U8;
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
    case PA_SAMPLE_ALAW:
    case PA_SAMPLE_ULAW:
      return SampleFormat::I16;
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
      return SampleFormat::I24;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
      return SampleFormat::I32;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE:
      return SampleFormat::F32;
    default:
      return std::nullopt;
  }
}

// Our stream's format: the device format in native byte order, 24-bit in 4-byte units.
std::optional<pa_sample_format_t> pulse_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8:
      return PA_SAMPLE_U8;
    case SampleFormat::I16:
      return PA_SAMPLE_S16NE;
    case SampleFormat::I24:
      // A sink with packed 3-byte samples (S24LE) also arrives here as I24, and our stream then
      // sends 4-byte units that the server repacks.
      return PA_SAMPLE_S24_32NE;
    case SampleFormat::I32:
      return PA_SAMPLE_S32NE;
    case SampleFormat::F32:
      return PA_SAMPLE_FLOAT32NE;
    default:
      return std::nullopt;
  }
}

// Must run with the lock held. The callbacks are cleared first, so the disconnect cannot call into
// an object that is being destroyed.
struct StreamFree {
  void operator()(pa_stream* s) const {
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_disconnect(s);
    pa_stream_unref(s);
  }
};

class PulseOutputStream final : public audio::OutputStream {
 public:
  PulseOutputStream(std::shared_ptr<PulseConnection> connection, audio::DataCallback data, audio::ErrorCallback error)
      : connection_(std::move(connection)), data_(std::move(data)), error_(std::move(error)) {}

  // The stream is released here by hand because the implicit member destruction comes after the
  // lock is gone. connection_ keeps the mainloop alive until then.
  ~PulseOutputStream() override {
    PulseConnection::Lock lock(*connection_);
    stream_.reset();
  }

  // With the lock held. Failures carry the server's description.
  Status open(PulseConnection::Lock& lock, const std::string& sink, const pa_sample_spec& spec) {
    auto* c = connection_->ready(lock);
    if (!c) return Failure{connection_->last_error_text()};
    pa_channel_map map;
    // The extended variant gives channels beyond the default layout auxiliary positions, so an
    // unusual channel count still gets a map.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_.reset(pa_stream_new(c, "Hushwave Output", &spec, &map));
    if (!stream_) return Failure{pa_strerror(pa_context_errno(c))};
    // Bytes of one sample of one channel, 4 for float. Set before connecting, because on_write()
    // divides by it.
    sample_bytes_ = pa_sample_size(&spec);
    auto* s = stream_.get();
    pa_stream_set_state_callback(s, &PulseOutputStream::on_state, this);
    pa_stream_set_write_callback(s, &PulseOutputStream::on_write, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // With PA_STREAM_ADJUST_LATENCY the server takes this as the target for the whole latency, its
    // sink buffer included. The fields set to -1 are left for the server to choose.
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUsec, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Never moved: not onto a capture tap, not along with a changed default.
    auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(s, sink.c_str(), &attr, flags, nullptr, nullptr) < 0) {
      return Failure{pa_strerror(pa_context_errno(c))};
    }
    // A successful connect call only starts the handshake. on_state() signals each change, and the
    // loop ends on ready or on a failed state.
    for (;;) {
      auto state = pa_stream_get_state(s);
      if (state == PA_STREAM_READY) return {};
      if (!PA_STREAM_IS_GOOD(state)) return Failure{pa_strerror(pa_context_errno(c))};
      connection_->wait_signal(lock);
    }
  }

  Status play() override {
    PulseConnection::Lock lock(*connection_);
    struct Call {
      PulseConnection* connection;
      bool done = false;
      bool ok = false;
    } call{connection_.get()};
    // A cork argument of 0 uncorks, which starts the playback that open() held back.
    auto* op = pa_stream_cork(
        stream_.get(), 0,
        [](pa_stream*, int success, void* raw) {
          auto* call = static_cast<Call*>(raw);
          call->ok = success != 0;
          call->done = true;
          call->connection->signal();
        },
        &call);
    if (!connection_->wait(lock, op, &call.done) || !call.ok) return Failure{connection_->last_error_text()};
    // Set under the lock that the loop thread also holds when on_state() reads it. From here on,
    // failures go to the error callback; earlier ones are returned by open().
    playing_ = true;
    return {};
  }

 private:
  static void on_state(pa_stream* s, void* raw) {
    auto* self = static_cast<PulseOutputStream*>(raw);
    // The signal comes first and in every state, because open() sleeps on it before playing_ is
    // set.
    self->connection_->signal();
    // After it was playing, a failure is a stream error (e.g. the sink went away).
    if (self->playing_ && !self->failed_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
      // Keeps the error callback to one call, even if further bad states follow.
      self->failed_ = true;
      self->error_(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    }
  }

  // Runs on the mainloop thread with the lock held, so a data callback that blocks holds up the
  // whole connection.
  static void on_write(pa_stream* s, std::size_t bytes, void* raw) {
    auto* self = static_cast<PulseOutputStream*>(raw);
    void* data = nullptr;
    // bytes goes in as the amount wanted and comes back as the room in the buffer. On failure
    // nothing is written in this round.
    if (pa_stream_begin_write(s, &data, &bytes) < 0 || !data) return;
    // Counts samples over all channels, not frames: 7680 bytes of float are 1920 samples, or 960
    // stereo frames. The write below uses the rounded count, so no partial sample is sent.
    auto samples = bytes / self->sample_bytes_;
    self->data_(data, samples);
    pa_stream_write(s, data, samples * self->sample_bytes_, nullptr, 0, PA_SEEK_RELATIVE);
  }

  std::shared_ptr<PulseConnection> connection_;
  audio::DataCallback data_;
  audio::ErrorCallback error_;
  std::unique_ptr<pa_stream, StreamFree> stream_;
  std::size_t sample_bytes_ = 1;
  bool playing_ = false;
  bool failed_ = false;
};

}  // namespace

Result<std::vector<OutputDevice>> PulseOutput::devices() {
  PulseConnection::Lock lock(*connection_);
  auto sinks = connection_->sinks(lock);
  if (!sinks) return Failure{connection_->last_error_text()};
  std::vector<OutputDevice> list;
  for (const auto& sink : *sinks) {
    if (!is_tap(sink)) list.push_back(device_of(sink));
  }
  return list;
}

// Nullopt covers a failed query, a default that is not in the list, and a tap whose earlier
// default cannot be found.
std::optional<OutputDevice> PulseOutput::default_device() {
  PulseConnection::Lock lock(*connection_);
  auto name = connection_->default_sink(lock);
  auto sinks = connection_->sinks(lock);
  if (!name || !sinks) return std::nullopt;
  auto find = [&](const std::string& n) {
    return std::find_if(sinks->begin(), sinks->end(), [&](const SinkInfo& s) { return s.name == n; });
  };
  auto sink = find(*name);
  // A system capture made its tap the default; native output plays where the user was before.
  if (sink != sinks->end() && is_tap(*sink)) sink = find(prop(sink->props, kPreviousDefaultProp).value_or(""));
  // Only one step back is followed. If the default is a tap whose property names "speakers", that
  // sink is returned; if "speakers" is gone or is a tap itself, there is no default.
  if (sink == sinks->end() || is_tap(*sink)) return std::nullopt;
  return device_of(*sink);
}

Result<audio::StreamConfig> PulseOutput::default_config(const OutputDevice& device) {
  PulseConnection::Lock lock(*connection_);
  auto sinks = connection_->sinks(lock);
  if (!sinks) return Failure{connection_->last_error_text()};
  for (const auto& sink : *sinks) {
    // The sinks are queried afresh, so a device that vanished since it was listed ends in the
    // failure after the loop.
    if (sink.name != device.handle) continue;
    auto format = format_of(sink.spec.format);
    if (!format)
      return Failure{std::string("unsupported sample format ") + pa_sample_format_to_string(sink.spec.format)};
    return audio::StreamConfig{sink.spec.rate, sink.spec.channels, *format};
  }
  return Failure{"the device is no longer available"};
}

Result<std::unique_ptr<audio::OutputStream>> PulseOutput::build_stream(const OutputDevice& device,
                                                                       const audio::StreamConfig& config,
                                                                       audio::DataCallback data,
                                                                       audio::ErrorCallback error) {
  auto format = pulse_format(config.format);
  if (!format) return Failure{"the sample format is not supported by the sound server"};
  pa_sample_spec spec{*format, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
  // Rejects a zero rate or channel count before open() builds a channel map from it.
  if (!pa_sample_spec_valid(&spec)) return Failure{"invalid stream configuration"};
  // Declared before the lock, so when open() fails the lock is released first and the stream's
  // destructor can then take it.
  auto stream = std::make_unique<PulseOutputStream>(connection_, std::move(data), std::move(error));
  PulseConnection::Lock lock(*connection_);
  if (auto opened = stream->open(lock, device.handle, spec); !opened) return Failure{opened.error()};
  // The stream is connected but still corked; the caller has to call play().
  return std::unique_ptr<audio::OutputStream>(std::move(stream));
}

}  // namespace hushwave::platform::linux_pulse
