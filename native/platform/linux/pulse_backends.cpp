#include "platform/linux/pulse_capture.h"
#include "platform/linux/pulse_output.h"

namespace hushwave::platform::audio {

// One sound-server connection shared by capture and native output.
Backends make_backends() {
  auto connection = std::make_shared<linux_pulse::PulseConnection>();
  return {std::make_shared<linux_pulse::PulseCapture>(connection),
          std::make_shared<linux_pulse::PulseOutput>(connection)};
}

}  // namespace hushwave::platform::audio
