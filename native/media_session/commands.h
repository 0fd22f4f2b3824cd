#pragma once

#include <memory>

#include "bridge/dispatcher.h"
#include "media_session/media_reader.h"
#include "platform/media_player_export.h"

namespace hushwave::media_session {

// get_now_playing and media_command over `reader`, on the worker pool as they wait on other
// programs.
void register_media_session_commands(bridge::Dispatcher& dispatcher, std::shared_ptr<MediaReader> reader);

// start_media_player and set_media_player_state: Hushwave's own player on the desktop. `player`
// may be null (no backend): both commands then say so.
void register_media_player_commands(bridge::Dispatcher& dispatcher, platform::MediaPlayerExport* player);

}  // namespace hushwave::media_session
