#pragma once

#include <memory>

#include "platform/media_session.h"

namespace hushwave::platform::linux_glib {

// The MPRIS players on the session bus, over GDBus; covers decoded with gdk-pixbuf. Property
// changes are watched from the first read on (delivered on the main context), which orders
// players by their latest change.
std::unique_ptr<MediaSession> make_mpris_session();

}  // namespace hushwave::platform::linux_glib
