/*
 * Recovers a song title and artist from a browser's window title, using fixed tables of suffixes.
 * A target id selects a browser, the browser's own suffix is cut from the window title, and the
 * remaining page title loses a media site's suffix before it is split.
 */
#include "media_session/browser_titles.h"

#include <array>

#include "media_session/trim.h"

namespace hushwave::media_session {
namespace {

using namespace std::string_view_literals;

constexpr std::array kBrave{" - Brave"sv};
constexpr std::array kChrome{" - Google Chrome"sv};
constexpr std::array kChromium{" - Chromium"sv};
// Edge puts a zero-width space into its own name.
constexpr std::array kEdge{" - Microsoft\u200b Edge"sv, " - Microsoft Edge"sv};
constexpr std::array kFirefox{" \u2014 Mozilla Firefox"sv, " - Mozilla Firefox"sv};
constexpr std::array kVivaldi{" - Vivaldi"sv};

// Each entry's span points into the arrays above, which live as long as the program. The order
// counts, as browser_for_target takes the first match.
const std::array<KnownBrowser, 6> kBrowsers{{
    {"Brave Browser", "brave-browser", kBrave},
    {"Google Chrome", "google-chrome", kChrome},
    {"Chromium", "chromium", kChromium},
    {"Microsoft Edge", "microsoft-edge", kEdge},
    {"Firefox", "firefox", kFirefox},
    {"Vivaldi", "vivaldi-stable", kVivaldi},
}};

constexpr std::array kPageSuffixes{
    " - YouTube"sv,    " - YouTube Music"sv, " | Spotify"sv,     " | Spotify - Web Player"sv,
    " - SoundCloud"sv, " - Bandcamp"sv,      " - Apple Music"sv, " - Vimeo"sv};

}  // namespace

std::span<const KnownBrowser> known_browsers() { return kBrowsers; }

const KnownBrowser* browser_for_target(std::string_view target) {
  for (const auto& browser : kBrowsers) {
    // Matching in both directions lets a longer id such as "firefox-esr" find "firefox", and a
    // shortened "google" find "google-chrome". An empty target matches the first entry.
    if (target.starts_with(browser.bundle_id) || browser.bundle_id.starts_with(target)) return &browser;
  }
  return nullptr;
}

std::optional<std::string> page_title_of_window(const KnownBrowser& browser, std::string_view window_title) {
  for (auto suffix : browser.window_suffixes) {
    if (window_title.ends_with(suffix)) return std::string(window_title.substr(0, window_title.size() - suffix.size()));
  }
  return std::nullopt;
}

std::optional<TitleAndArtist> title_and_artist(std::string_view page_title) {
  auto text = trim(page_title);
  if (text.empty()) return std::nullopt;
  for (auto suffix : kPageSuffixes) {
    if (text.ends_with(suffix)) {
      text = trim(text.substr(0, text.size() - suffix.size()));
      // Only one suffix is removed, even if the shortened text ends in another.
      break;
    }
  }
  std::vector<std::string_view> pieces;
  constexpr std::string_view kSeparator = " - ";
  // The piece after the last separator ends the loop, so text without a separator gives one piece.
  for (std::size_t start = 0;;) {
    auto at = text.find(kSeparator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + kSeparator.size();
  }
  // "Blue - Ann" gives title "Blue" and artist "Ann". With three pieces the split would be
  // ambiguous, so "A - B - C" stays whole as the title, without an artist.
  if (pieces.size() == 2 && !trim(pieces[0]).empty() && !trim(pieces[1]).empty()) {
    return TitleAndArtist{std::string(trim(pieces[0])), std::string(trim(pieces[1]))};
  }
  return TitleAndArtist{std::string(text), std::nullopt};
}

}  // namespace hushwave::media_session
