#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "bridge/binary_routes.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "cover/cover_jobs.h"
#include "platform/save_dialog.h"

namespace hushwave::cover {

// Where exports go.
struct ExportPlace {
  // Headless runs and tests: this folder, with a numbered name when the proposed one is taken.
  std::optional<std::filesystem::path> folder;
  // Otherwise the user's choice in the dialog; null until a window exists.
  platform::SaveDialog* dialog = nullptr;
  // `hushwave cover`: exactly this file, whatever the page names it; never one that exists.
  std::optional<std::filesystem::path> exact_file;
};

// `watch_cover_job` {channel, job}: the job's progress comes on the channel as
// {"stage": "encoding"|"stretching", "done", "total"} until the job ends.
void register_cover_commands(bridge::Dispatcher& dispatcher, CoverJobs& jobs);

// On hushwave://app/_host/ (the page's own origin, where every host route lives; not
// hushwave://localhost/cover/…), bodies of at most kMaxPcmBytes:
//  cover/mp3?rate=R&channels=C&job=J      float32 PCM → audio/mpeg
//  cover/stretch?rate=R&tempo=T&job=J     float32 stereo PCM → float32 stereo PCM
//  cover/save?name=N                      file bytes → the JSON path saved to, or null (cancelled)
// A refusal answers 400 with the text the page shows.
void register_cover_routes(bridge::BinaryRoutes& routes, bridge::WorkerPool& pool, CoverJobs& jobs,
                           const ExportPlace& place);

// The upload's limit: 100 MiB.
inline constexpr std::uintmax_t kMaxInputBytes = std::uintmax_t{100} * 1024 * 1024;
// The whole input file, or why not, for the terminal.
Result<bridge::Bytes> read_input_file(const std::filesystem::path& path);

// `hushwave cover`: GET cover/input answers the file the command was given.
void register_cover_input_route(bridge::BinaryRoutes& routes, std::filesystem::path input);

}  // namespace hushwave::cover
