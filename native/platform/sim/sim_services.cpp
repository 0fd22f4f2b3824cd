/*
 * Builds the set of simulated services and returns it, each held by a shared pointer. The standard
 * input keeps a reference to the loop, through which it delivers its lines.
 */
#include "platform/sim/sim_services.h"

#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_autostart.h"
#include "platform/sim/sim_byte_streams.h"
#include "platform/sim/sim_line_input.h"
#include "platform/sim/sim_media_session.h"
#include "platform/sim/sim_notifications.h"
#include "platform/sim/sim_url_opener.h"

namespace hushwave::platform::sim {

Services make_sim_services(EventLoop& loop) {
  Services services;
  auto capture = std::make_shared<SimProcessTapBackend>();
  // The process takes the pid that the capture backend regards as its own, so the two agree. It
  // must be read before the move below, which leaves `capture` empty.
  services.process.pid = capture->own_pid;
  services.capture = std::move(capture);
  // Only the output is kept from this set of backends; capture comes from the one made above.
  services.output = make_sim_backends().output;
  services.byte_streams = std::make_shared<SimByteStreams>();
  services.standard_input = std::make_shared<SimLineInput>(loop, "");
  services.url_opener = std::make_shared<SimUrlOpener>();
  services.notifications = std::make_shared<SimNotifications>();
  services.autostart = std::make_shared<SimAutostart>();
  services.media_session = std::make_shared<SimMediaSession>();
  services.child_runner = std::make_shared<SimChildRunner>();
  services.desktop_windows = std::make_shared<SimDesktopWindows>();
  services.media_player = std::make_shared<SimMediaPlayerExport>();
  return services;
}

}  // namespace hushwave::platform::sim
