/*
 * Opens a PulseAudio record stream on a sink's monitor and hands each fragment to one IO
 * procedure. Connecting suspends the sink, attaches the stream, waits until it is ready and only
 * then resumes the sink, so that it restarts with this reader's latency in force. State changes
 * wake the waiting connect through the connection's signal, while audio arrives in the read
 * callback.
 */
#include "platform/linux/monitor_reader.h"

namespace hushwave::platform::linux_pulse {

// Defined only in this file, so other code cannot construct a reader even though the constructor
// is public for make_unique.
struct MonitorReader::Made {};

MonitorReader::MonitorReader(Made, pa_stream* stream) : stream_(stream) {}

Result<std::unique_ptr<MonitorReader>> MonitorReader::connect(PulseConnection& connection, PulseConnection::Lock& lock,
                                                              const std::string& sink, const std::string& name) {
  auto* c = connection.ready(lock);
  if (!c) return audio::status_failure(connection.last_error());
  // A sink leaving suspension restarts its clock at the present, at the latency its readers ask.
  const bool suspended = connection.suspend_sink(lock, sink, true);
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
  auto* stream = pa_stream_new(c, name.c_str(), &spec, nullptr);
  if (!stream) return audio::status_failure(pa_context_errno(c));
  auto reader = std::make_unique<MonitorReader>(Made{}, stream);
  pa_stream_set_state_callback(
      stream, [](pa_stream*, void* conn) { static_cast<PulseConnection*>(conn)->signal(); }, &connection);
  pa_stream_set_read_callback(stream, &MonitorReader::on_read, reader.get());
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // At 48000 Hz, 10 ms is 480 frames; two float channels take 8 bytes a frame, so a fragment is
  // 3840 bytes.
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
  const auto monitor = sink + ".monitor";
  if (pa_stream_connect_record(stream, monitor.c_str(), &attr, flags) < 0)
    return audio::status_failure(pa_context_errno(c));
  // One wake-up need not mean ready, since the stream passes through a creating state first; the
  // state is read again after each.
  for (auto state = pa_stream_get_state(stream); state != PA_STREAM_READY; state = pa_stream_get_state(stream)) {
    if (!PA_STREAM_IS_GOOD(state))
      return audio::status_failure(pa_context_errno(c) ? pa_context_errno(c) : PA_ERR_UNKNOWN);
    connection.wait_signal(lock);
  }
  if (suspended && !connection.suspend_sink(lock, sink, false)) return audio::status_failure(connection.last_error());
  return reader;
}

MonitorReader::~MonitorReader() {
  // The callbacks go first: disconnecting changes the state, and on_read holds a pointer to this
  // object.
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  if (pa_stream_get_state(stream_) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
}

void MonitorReader::deliver_to(audio::IoProc proc, void* context) {
  proc_ = proc;
  context_ = context;
}

void MonitorReader::on_read(pa_stream* s, std::size_t, void* raw) {
  auto* self = static_cast<MonitorReader*>(raw);
  while (pa_stream_readable_size(s) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes means nothing was peeked, and then there is nothing to drop.
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
    // Null data with a size is a hole in the recording; it is dropped without being delivered.
    if (data && self->proc_) {
      audio::IoBuffer buffer{2, static_cast<std::uint32_t>(bytes), const_cast<void*>(data)};
      audio::IoBufferList input{1, &buffer};
      self->proc_(&input, nullptr, self->context_);
    }
    // The peeked memory is valid only until this call, so the procedure must be done with the data
    // by then.
    pa_stream_drop(s);
  }
}

}  // namespace hushwave::platform::linux_pulse
