/*
 * Records notifications in memory; a refused one leaves no record.
 */
#include "platform/sim/sim_notifications.h"

namespace hushwave::platform::sim {

bool SimNotifications::service_exists() { return exists; }

Result<std::uint32_t> SimNotifications::show(const Notification& notification) {
  if (!exists) return fail("No notification service is running on this desktop");
  if (failure) return fail(*failure);
  shown.push_back(notification);
  // The id is the list's new length, so the first notification gets 1.
  return static_cast<std::uint32_t>(shown.size());
}

}  // namespace hushwave::platform::sim
