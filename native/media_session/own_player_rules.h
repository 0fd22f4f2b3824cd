#pragma once

#include "base/result.h"
#include "bridge/args.h"
#include "platform/media_player_export.h"

namespace hushwave::media_session {

// set_media_player_state's arguments, checked: a bad value is an error text, never a default.
Result<platform::ExportedPlayerState> decode_player_state(const bridge::Args& args);

// One action as the page's channel carries it: {"action": ..., "volume": number or null}.
Json to_json(const platform::ExportedPlayerAction& action);

}  // namespace hushwave::media_session
