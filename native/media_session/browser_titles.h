#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hushwave::media_session {

// A browser whose window title names the page it shows.
struct KnownBrowser {
  std::string_view name;
  std::string_view bundle_id;  // its desktop entry id
  // What the browser appends to the page title in its window title.
  std::span<const std::string_view> window_suffixes;
};

std::span<const KnownBrowser> known_browsers();

// The first browser whose id is a prefix of `target_bundle_id`, or of which it is a prefix.
const KnownBrowser* browser_for_target(std::string_view target_bundle_id);

// The page title inside one of `browser`'s window titles; nullopt for another program's window.
std::optional<std::string> page_title_of_window(const KnownBrowser& browser, std::string_view window_title);

struct TitleAndArtist {
  std::string title;
  std::optional<std::string> artist;
  bool operator==(const TitleAndArtist&) const = default;
};

// A page title without at most one media site's suffix, split at " - " into title and artist when
// that gives exactly two non-empty pieces; nullopt when nothing is left.
std::optional<TitleAndArtist> title_and_artist(std::string_view page_title);

}  // namespace hushwave::media_session
