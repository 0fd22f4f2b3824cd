/*
 * Checks the playback details a page sends for the application's own media player and packs them
 * into an ExportedPlayerState, and turns a player action into JSON for the way back. Decoding goes
 * field by field and returns at the first value it rejects, so a caller gets either a complete
 * state or one error text.
 */
#include "media_session/own_player_rules.h"

#include <cctype>
#include <cmath>

namespace hushwave::media_session {
namespace {

bool has_scheme(const std::string& url, std::string_view scheme) {
  // The size test comes first so that reading the character after the scheme stays in range. That
  // character must be the colon, so "https:" does not match "http": its index 4 holds "s".
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // Just the url side is lowered, so scheme has to be passed in lower case; "HTTPS:" then
    // matches "https".
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

// Texts that go onto the session bus: no NUL, which D-Bus strings cannot hold.
Result<std::string> bus_text(const bridge::Args& args, std::string_view key) {
  auto text = args.required<std::string>(key);
  if (text.find('\0') != std::string::npos) return Failure{std::string(key) + " must not contain a NUL character"};
  return text;
}

}  // namespace

Result<platform::ExportedPlayerState> decode_player_state(const bridge::Args& args) {
  platform::ExportedPlayerState state;
  state.playback_status = args.required<std::string>("playbackStatus");
  if (state.playback_status != "Playing" && state.playback_status != "Paused" && state.playback_status != "Stopped") {
    return Failure{"playbackStatus must be \"Playing\", \"Paused\" or \"Stopped\", not \"" + state.playback_status +
                   "\""};
  }
  auto title = bus_text(args, "title");
  if (!title) return Failure{title.error()};
  auto artist = bus_text(args, "artist");
  if (!artist) return Failure{artist.error()};
  state.title = std::move(title).value();
  state.artist = std::move(artist).value();
  if (auto art = args.optional<std::string>("artUrl")) {
    if (!has_scheme(*art, "http") && !has_scheme(*art, "https") && !has_scheme(*art, "file") &&
        !has_scheme(*art, "data")) {
      return Failure{"artUrl must be an http:, https:, file: or data: address"};
    }
    if (art->find('\0') != std::string::npos) return Failure{"artUrl must not contain a NUL character"};
    state.art_url = std::move(art);
  }
  state.volume = args.required<double>("volume");
  // NaN makes both range comparisons false and would pass them, so the isfinite test has to stay.
  if (!std::isfinite(state.volume) || state.volume < 0 || state.volume > 1) {
    return Failure{"volume must be a number from 0 to 1"};
  }
  state.can_go_next = args.required<bool>("canGoNext");
  state.can_go_previous = args.required<bool>("canGoPrevious");
  state.can_play = args.required<bool>("canPlay");
  state.can_pause = args.required<bool>("canPause");
  return state;
}

Json to_json(const platform::ExportedPlayerAction& action) {
  return Json{{"action", action.action}, {"volume", action.volume ? Json(*action.volume) : Json(nullptr)}};
}

}  // namespace hushwave::media_session
