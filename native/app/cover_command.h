#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace hushwave::app {

inline constexpr const char* kCoverUsage =
    "usage: hushwave cover IN OUT [--preset ID] [--style classic|time-stretch] [--format mp3|wav]\n"
    "  renders IN through the cover chain into the new file OUT (format from OUT's extension\n"
    "  when --format is not given); runs on a private virtual display without a graphical session";

struct CoverOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  std::string preset_id;  // empty: the page's own cover preset
  std::string style = "classic";
  std::string format;  // "mp3" or "wav"
};

// The words after "cover". Fails with the usage text.
Result<CoverOptions> parse_cover_options(const std::vector<std::string>& words);

// What the terminal can refuse before any window: an input that cannot be read or is over the
// upload limit, an output that exists or whose folder takes no new file.
Status check_cover_paths(const CoverOptions& options);

// The script the loaded page runs: the window's own cover render, whose outcome comes back as
// the host command `cover_finished` {error, path}.
std::string cover_render_script(const CoverOptions& options);

// "Encoding      [#######.......]  50%".
std::string progress_line(std::string_view stage, double fraction);

}  // namespace hushwave::app
