/*
 * Keeps launch-at-login as a flag in memory. While `failure` is set, enabling or disabling returns
 * before the flag is touched.
 */
#include "platform/sim/sim_autostart.h"

namespace hushwave::platform::sim {

Status SimAutostart::enable() {
  if (failure) return fail(*failure);
  enabled = true;
  return {};
}

Status SimAutostart::disable() {
  if (failure) return fail(*failure);
  enabled = false;
  return {};
}

Result<bool> SimAutostart::is_enabled() {
  if (failure) return fail(*failure);
  return enabled;
}

}  // namespace hushwave::platform::sim
