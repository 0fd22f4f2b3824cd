#include "platform/linux/linux_services.h"

#include <unistd.h>

#include "platform/linux/gio_url_opener.h"
#include "platform/linux/network.h"
#include "platform/linux/pulse_capture.h"
#include "platform/linux/pulse_output.h"
#include "platform/linux/socket_byte_stream.h"
#include "platform/linux/stdin_line_input.h"

namespace hushwave::platform::linux_host {

Services make_linux_services() {
  Services services;
  auto connection = std::make_shared<linux_pulse::PulseConnection>();
  services.capture = std::make_shared<linux_pulse::PulseCapture>(connection);
  services.output = std::make_shared<linux_pulse::PulseOutput>(connection);
  services.byte_streams = make_socket_byte_streams();
  services.http = linux_soup::make_http_client();
  services.stream_relay = linux_soup::make_stream_relay();
  services.process.pid = static_cast<int>(getpid());
  services.standard_input = linux_glib::make_stdin_line_input();
  services.url_opener = linux_glib::make_url_opener();
  return services;
}

}  // namespace hushwave::platform::linux_host
