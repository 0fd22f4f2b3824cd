#pragma once

#include <memory>

#include "platform/media_player_export.h"

namespace hushwave::platform::linux_glib {

// org.mpris.MediaPlayer2.hushwave on the session bus, over GDBus: the root and Player interfaces
// at /org/mpris/MediaPlayer2, owned from the first start on.
std::unique_ptr<MediaPlayerExport> make_mpris_player_export();

}  // namespace hushwave::platform::linux_glib
