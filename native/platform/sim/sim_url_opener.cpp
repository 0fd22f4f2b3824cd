/*
 * Adds accepted addresses to a list; a refused one is not recorded.
 */
#include "platform/sim/sim_url_opener.h"

namespace hushwave::platform::sim {

Status SimUrlOpener::open(const std::string& url) {
  if (failure) return fail(*failure);
  opened.push_back(url);
  return {};
}

}  // namespace hushwave::platform::sim
