/*
 * Answers what is playing and carries out media commands by trying several sources in turn. The
 * outside adapter goes first; if it is absent, fails or gives nothing usable, the desktop's media
 * players are asked. Queries can then fall back to a browser's window title, which commands
 * cannot. Two caches shared between calls spare repeated window lookups and PNG encoding, each
 * behind its own lock.
 */
#include "media_session/media_reader.h"

#include <iostream>

#include "media_session/adapter_contract.h"
#include "media_session/base64.h"
#include "media_session/browser_titles.h"
#include "media_session/player_choice.h"

namespace hushwave::media_session {
namespace {

// "seek" has no entry, since it needs a position; command() handles it apart.
std::optional<platform::MediaMethod> method_for(const std::string& action) {
  using platform::MediaMethod;
  if (action == "play") return MediaMethod::Play;
  if (action == "pause") return MediaMethod::Pause;
  if (action == "toggle" || action == "play-pause") return MediaMethod::PlayPause;
  if (action == "next") return MediaMethod::Next;
  if (action == "previous") return MediaMethod::Previous;
  return std::nullopt;
}

}  // namespace

// Gives a result only for a run that ended with status 0. Otherwise nullopt sends the caller to
// its next source; a run that fails outright is also logged, a non-zero exit is not.
std::optional<platform::ChildOutcome> MediaReader::run_adapter(const std::vector<std::string>& arguments) {
  if (sources_.adapter_program.empty() || !sources_.runner) return std::nullopt;
  std::vector<std::string> argv{sources_.adapter_program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto outcome = sources_.runner->run(argv, sources_.adapter_timeout);
  if (!outcome) {
    std::cerr << "[media] the media adapter gave nothing: " << outcome.error() << '\n';
    return std::nullopt;
  }
  if (outcome->exit_status != 0) return std::nullopt;
  return std::move(outcome).value();
}

Result<NowPlaying> MediaReader::now_playing(const std::optional<std::string>& target) {
  if (auto outcome = run_adapter({"get", "--now"})) {
    // Output that does not parse into a record falls through to the players, even after a clean
    // exit.
    if (auto record = parse_adapter_output(outcome->standard_output)) return *record;
  }
  if (sources_.session) {
    auto players = sources_.session->players();
    if (players) {
      // `chosen` points into `players`, which must stay alive until from_player returns. Once a
      // player is chosen its failure is the answer, and no browser is tried.
      if (const auto* chosen = choose_player(*players)) return from_player(*chosen);
    }
  }
  // Browser windows only when no player but Hushwave's own exists at all.
  if (!target) return NowPlaying{};
  // Reduces the target to the table's own id, so different spellings of one browser share a cache
  // entry.
  const auto* browser = browser_for_target(*target);
  if (!browser) return NowPlaying{};
  return from_browser(std::string(browser->bundle_id));
}

// Needs a non-null session; now_playing has checked that.
Result<NowPlaying> MediaReader::from_player(const platform::MediaPlayer& player) {
  NowPlaying r;
  r.title = player.title;
  r.artist = player.artist;
  r.album = player.album;
  // Microseconds to seconds: 215000000 gives 215. A missing or non-positive length leaves the
  // duration at 0.
  if (player.length_us && *player.length_us > 0) r.duration = static_cast<double>(*player.length_us) / 1e6;
  // The one property players do not signal: always asked afresh.
  auto position = sources_.session->position(player.bus_name);
  if (!position) return Failure{"The media player " + player.bus_name + " did not answer: " + position.error()};
  // The player answered but may have given no position, which counts as 0.
  r.elapsed_time = position->value_or(0);
  r.playing = player.playback_status == "Playing";
  r.app_process_id = sources_.session->owner_pid(player.bus_name);
  r.app_bundle_id = player_bundle_id(player);
  r.app_name = player.identity;
  r.artwork_base64 = artwork_url(player);
  return r;
}

std::optional<std::string> MediaReader::artwork_url(const platform::MediaPlayer& player) {
  if (!player.art_url) return std::nullopt;
  // The image is fetched on every call, as its size is part of the cache key; a hit saves the PNG
  // and Base64 work.
  auto image = sources_.session->artwork(*player.art_url);
  if (!image) return std::nullopt;
  // Neither the album nor the art URL is in the key, so a new picture with the same title, artist
  // and size gets the stored URL.
  ArtworkCache::Key key{player.title, player.artist, image->width(), image->height()};
  return artwork_cache_.url_or(key, [&]() -> std::optional<std::string> {
    auto png = image->png();
    if (!png) return std::nullopt;
    return "data:image/png;base64," + base64_encode(*png);
  });
}

NowPlaying MediaReader::from_browser(const std::string& bundle_id) {
  // The lambda runs under the cache's lock, so simultaneous callers wait and can then use the
  // record just made. An empty outcome is not stored, and the next call looks again.
  auto record = browser_cache_.fresh_or(bundle_id, sources_.now(), [&]() -> std::optional<NowPlaying> {
    if (!sources_.windows) return std::nullopt;
    const KnownBrowser* browser = nullptr;
    for (const auto& known : known_browsers()) {
      if (known.bundle_id == bundle_id) browser = &known;
    }
    auto windows = sources_.windows->list();
    if (!browser || !windows) return std::nullopt;
    // The newest window of the browser stands for its active tab.
    for (auto it = windows->rbegin(); it != windows->rend(); ++it) {
      auto page = page_title_of_window(*browser, it->title);
      // Windows of other programs do not end in this browser's suffix and are passed over.
      if (!page) continue;
      auto parsed = title_and_artist(*page);
      // A blank page title ends the search; older windows are not tried.
      if (!parsed) return std::nullopt;
      NowPlaying r;
      r.title = parsed->title;
      r.artist = parsed->artist;
      // A window title says nothing about playback, so a page that is found counts as playing.
      // Duration and elapsed time stay 0.
      r.playing = true;
      r.app_process_id = it->pid;
      r.app_bundle_id = std::string(browser->bundle_id);
      r.app_name = std::string(browser->name);
      return r;
    }
    return std::nullopt;
  });
  return record.value_or(NowPlaying{});
}

Status MediaReader::command(const std::string& action, std::optional<double> seek_time) {
  // An unknown action, or a seek without a time, gives no arguments and so never starts the
  // adapter. If the adapter fails, the same command goes to a desktop player.
  if (auto arguments = adapter_arguments(action, seek_time)) {
    if (run_adapter(*arguments)) return Status::success();
  }
  auto method = method_for(action);
  if (action == "seek" && !seek_time) return Failure{"seek requires a seekTime parameter"};
  if (action != "seek" && !method) return Failure{"Unknown media command: " + action};
  const std::string no_session = "Media command '" + action + "' failed \u2014 no active media session";
  if (!sources_.session) return Failure{no_session};
  auto players = sources_.session->players();
  // A failed listing is treated like an empty one; both end in the no-session message.
  const platform::MediaPlayer* chosen = players ? choose_player(*players) : nullptr;
  if (!chosen) return Failure{no_session};
  // The checks above leave one case without a method: a seek whose time is present, so *seek_time
  // can be read.
  Status done = method ? sources_.session->call(chosen->bus_name, *method)
                       : sources_.session->set_position(
                             chosen->bus_name, chosen->track_id.value_or("/org/mpris/MediaPlayer2/TrackList/NoTrack"),
                             seek_microseconds(*seek_time));
  if (!done) {
    // The detailed cause goes to the log, while the caller gets the general message.
    std::cerr << "[media] " << action << " on " << chosen->bus_name << ": " << done.error() << '\n';
    return Failure{no_session};
  }
  return Status::success();
}

}  // namespace hushwave::media_session
