/*
 * Handles the steps of a command-line cover render around the page's own work: the words become
 * options, the paths are checked on disk, a script carries the job to the page, and progress is
 * drawn as one text line. Parsing comes first because it makes the output path absolute and
 * settles the format, which the path check and the script rely on. Failures come back as results,
 * with the usage text for bad words.
 */
#include "app/cover_command.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <system_error>

#include "bridge/json.h"
#include "cover/cover_routes.h"

namespace hushwave::app {
namespace fs = std::filesystem;

Result<CoverOptions> parse_cover_options(const std::vector<std::string>& words) {
  CoverOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--preset" || word == "--style" || word == "--format") {
      if (i + 1 >= words.size()) return fail(kCoverUsage);
      const std::string& value = words[++i];
      if (word == "--preset") options.preset_id = value;
      if (word == "--style") {
        if (value != "classic" && value != "time-stretch") return fail(kCoverUsage);
        options.style = value;
      }
      if (word == "--format") {
        if (value != "mp3" && value != "wav") return fail(kCoverUsage);
        options.format = value;
      }
    } else if (word.starts_with("--")) {
      return fail(kCoverUsage);
    } else {
      positional.push_back(word);
    }
  }
  if (positional.size() != 2 || positional[0].empty() || positional[1].empty()) return fail(kCoverUsage);
  options.input = positional[0];
  // Made absolute so that parent_path() names a real folder later; a bare "song.mp3" would have an
  // empty one.
  options.output = fs::absolute(positional[1]);
  // The match is exact, so "OUT.WAV" becomes mp3 unless --format says otherwise.
  if (options.format.empty()) options.format = options.output.extension() == ".wav" ? "wav" : "mp3";
  return options;
}

Status check_cover_paths(const CoverOptions& options) {
  std::error_code error;
  const auto status = fs::status(options.input, error);
  if (error || !fs::is_regular_file(status))
    return fail("cannot read " + options.input.string() + (error ? ": " + error.message() : ": not a file"));
  if (!std::ifstream(options.input, std::ios::binary)) return fail("cannot read " + options.input.string());
  if (fs::file_size(options.input, error) > cover::kMaxInputBytes) return fail("File too large (max 100MB)");

  // symlink_status does not follow links, so a dangling link also counts as an existing output.
  if (fs::exists(fs::symlink_status(options.output, error)))
    return fail(options.output.string() + " exists already; choose a new file");
  const fs::path folder = options.output.parent_path();
  if (!fs::is_directory(folder, error))
    return fail("cannot write " + options.output.string() + ": no folder " + folder.string());
  // Only a real attempt says whether the folder takes a new file.
  const fs::path probe = folder / (".hushwave-cover-probe-" + std::to_string(std::random_device{}()));
  if (!std::ofstream(probe)) return fail("cannot write " + options.output.string() + ": the folder takes no new file");
  fs::remove(probe, error);
  return {};
}

// The job goes in as JSON text, which is also a JavaScript expression, so quotes in a file name
// arrive escaped. The script polls every 50 ms for up to 30 s until the page offers its render,
// and both outcomes end in one cover_finished message.
std::string cover_render_script(const CoverOptions& options) {
  Json job{{"name", options.input.filename().string()}, {"style", options.style}, {"format", options.format}};
  if (!options.preset_id.empty()) job["presetId"] = options.preset_id;
  return R"JS((async () => {
  const finish = (args) => window.webkit.messageHandlers.ipc.postMessage({ cmd: "cover_finished", args });
  try {
    for (let waited = 0; !window.__hushwaveCover; waited += 50) {
      if (waited > 30000) throw new Error("The page offers no cover render");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const result = await window.__hushwaveCover.render()JS" +
         job.dump() + R"JS();
    await finish({ error: null, path: result.path });
  } catch (error) {
    await finish({ error: String((error && error.message) || error), path: null });
  }
})();)JS";
}

std::string progress_line(std::string_view stage, double fraction) {
  constexpr int kWidth = 30;
  // NaN and infinity become 0, since clamp would let NaN through to lround.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  // A fraction of 0.5 gives 15 filled and 15 empty cells.
  const int filled = static_cast<int>(std::lround(f * kWidth));
  std::string line(stage);
  // Pads short stage names to 18 columns so the bars line up; longer ones are kept whole.
  line.resize(std::max<std::size_t>(line.size(), 18), ' ');
  line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] ";
  const std::string percent = std::to_string(static_cast<int>(std::lround(f * 100)));
  line += std::string(3 - std::min<std::size_t>(3, percent.size()), ' ') + percent + "%";
  return line;
}

}  // namespace hushwave::app
