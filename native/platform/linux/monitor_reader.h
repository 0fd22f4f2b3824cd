#pragma once

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/audio.h"
#include "platform/linux/pulse_connection.h"

namespace hushwave::platform::linux_pulse {

// A low-latency record stream on a sink's monitor, running from `connect` until it goes; while
// it runs, the sink renders only a fragment ahead of the wall clock. A null sink that nobody reads
// takes the latency its streams ask for (2 s when it has none; a player keeps seconds buffered)
// and renders all of it at once: sound that a later reader never hears, and a wall clock that
// reader waits on until it catches up.
// Everything here runs with the connection's lock held; fragments arrive on the mainloop thread.
class MonitorReader {
 public:
  // One fragment, the tap's block: 10 ms.
  static constexpr pa_usec_t kFragmentUsec = 10000;

  // Connects to `sink`'s monitor and starts the sink afresh on the wall clock, whatever it
  // rendered ahead before. Our own stream never moves.
  static Result<std::unique_ptr<MonitorReader>> connect(PulseConnection& connection, PulseConnection::Lock& lock,
                                                        const std::string& sink, const std::string& name);
  struct Made;  // only `connect` makes one
  MonitorReader(Made, pa_stream* stream);
  ~MonitorReader();
  MonitorReader(const MonitorReader&) = delete;
  MonitorReader& operator=(const MonitorReader&) = delete;

  bool running() const { return pa_stream_get_state(stream_) == PA_STREAM_READY; }
  // The IO procedure that gets every fragment from now on, as it arrives; none: they are dropped.
  void deliver_to(audio::IoProc proc, void* context);
  bool delivers_to(audio::IoProc proc, void* context) const { return proc_ == proc && context_ == context; }

 private:
  static void on_read(pa_stream* s, std::size_t, void* raw);

  pa_stream* stream_;
  audio::IoProc proc_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace hushwave::platform::linux_pulse
