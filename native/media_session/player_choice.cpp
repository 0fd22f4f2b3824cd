/*
 * Picks the media player to report on, leaving out the application's own, and derives an
 * application id for a player.
 */
#include "media_session/player_choice.h"

namespace hushwave::media_session {
namespace {

constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";

bool is_own(std::string_view bus_name) {
  // The dot keeps a name that merely continues, such as one ending in "hushwave2", from counting
  // as own. Equality is tested first, so a name reaching the index is longer than the constant.
  return bus_name == kOwnPlayerBusName ||
         (bus_name.starts_with(kOwnPlayerBusName) && bus_name[kOwnPlayerBusName.size()] == '.');
}

}  // namespace

const platform::MediaPlayer* choose_player(std::span<const platform::MediaPlayer> players) {
  const platform::MediaPlayer* best = nullptr;
  for (const auto& player : players) {
    if (is_own(player.bus_name)) continue;
    if (!best) {
      best = &player;
      continue;
    }
    bool playing = player.playback_status == "Playing";
    bool best_playing = best->playback_status == "Playing";
    // A playing player changed at 10 beats a paused one changed at 50; the time counts between
    // equals.
    if ((playing && !best_playing) || (playing == best_playing && player.last_change > best->last_change)) {
      best = &player;
    }
  }
  return best;
}

std::string player_bundle_id(const platform::MediaPlayer& player) {
  if (player.desktop_entry && !player.desktop_entry->empty()) return *player.desktop_entry;
  std::string_view name = player.bus_name;
  return std::string(name.starts_with(kPrefix) ? name.substr(kPrefix.size()) : name);
}

}  // namespace hushwave::media_session
