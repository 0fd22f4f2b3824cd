#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/media_session.h"

namespace hushwave::media_session {

// Hushwave's own MPRIS name; its reader never picks it (nor an instance of it).
inline constexpr std::string_view kOwnPlayerBusName = "org.mpris.MediaPlayer2.hushwave";

// The player a now-playing read is about: a playing one first, else the most recently changed;
// ties go to the earlier in the list. Null when there is none but Hushwave's own.
const platform::MediaPlayer* choose_player(std::span<const platform::MediaPlayer> players);

// The player's application id: its desktop entry, else the part of its bus name after the MPRIS
// prefix.
std::string player_bundle_id(const platform::MediaPlayer& player);

}  // namespace hushwave::media_session
