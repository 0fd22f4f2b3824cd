/*
 * Connects the page to cover work: encoding to MP3, time-stretching, saving a result and reading
 * an input file. For the first two, the page names a job with the watch command, then posts audio
 * with the same name in the query; progress goes out through the shared job table, and the watch
 * ends with the route. Saving answers asynchronously, since it may wait for a dialog and does its
 * writing on the worker pool. Failures travel back as result values, each step returning at the
 * first one.
 */
#include "cover/cover_routes.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "cover/export_file.h"
#include "cover/mp3_encoder.h"
#include "cover/pcm_request.h"
#include "cover/time_stretch.h"

namespace hushwave::cover {
namespace {

constexpr std::size_t kMaxJobLength = 128;

// Lets the job's channel go however the route ends.
class JobEnd {
 public:
  JobEnd(CoverJobs& jobs, std::string job) : jobs_(jobs), job_(std::move(job)) {}
  // Runs on early failures too, and only after the last progress report, since the holder outlives
  // the work in its route.
  ~JobEnd() { jobs_.finish(job_); }
  JobEnd(const JobEnd&) = delete;
  JobEnd& operator=(const JobEnd&) = delete;

 private:
  CoverJobs& jobs_;
  std::string job_;
};

Result<bridge::Bytes> encode_route(CoverJobs& jobs, std::string_view query, const bridge::Bytes& body) {
  // The name comes straight from the query, before the full parse, so a request refused for its
  // parameters still ends its watch.
  JobEnd end(jobs, bridge::query_value(query, "job"));
  auto request = parse_mp3_query(query);
  if (!request) return Failure{request.error()};
  auto pcm = pcm16_from_body(body, request->channels);
  if (!pcm) return Failure{pcm.error()};
  return encode_mp3(*pcm, request->channels, request->rate, [&](std::uint64_t done, std::uint64_t total) {
    jobs.report(request->job, "encoding", done, total);
  });
}

Result<bridge::Bytes> stretch_route(CoverJobs& jobs, std::string_view query, const bridge::Bytes& body) {
  JobEnd end(jobs, bridge::query_value(query, "job"));
  auto request = parse_stretch_query(query);
  if (!request) return Failure{request.error()};
  auto pcm = pcm_from_body(body, 2);
  if (!pcm) return Failure{pcm.error()};
  // Worked out from the predicted length, before any stretching is done. A frame is two 4-byte
  // floats, so 48000 output frames count as 384000 bytes.
  if (stretched_frames(pcm->size() / 2, request->tempo) * 2 * sizeof(float) > kMaxPcmBytes)
    return Failure{"The stretched sound would be larger than the host takes; try a shorter file."};
  auto stretched = stretch_stereo(*pcm, request->rate, request->tempo, [&](std::uint64_t done, std::uint64_t total) {
    jobs.report(request->job, "stretching", done, total);
  });
  if (!stretched) return Failure{stretched.error()};
  return body_from_pcm(*stretched);
}

bridge::Bytes json_bytes(const Json& value) {
  const std::string text = value.dump();
  return bridge::Bytes(text.begin(), text.end());
}

// Success is answered as a JSON string holding the path written; a failure is also logged to
// stderr.
void answer_saved(const bridge::RouteAnswer& answer, const Result<std::filesystem::path>& saved) {
  if (!saved) {
    std::cerr << "[cover] " << saved.error() << '\n';
    return answer(Failure{saved.error()});
  }
  answer(json_bytes(saved->string()));
}

}  // namespace

Result<bridge::Bytes> read_input_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return Failure{"Cannot read " + path.string() + ": " + error.message()};
  if (size > kMaxInputBytes) return Failure{"File too large (max 100MB)"};
  std::ifstream in(path, std::ios::binary);
  bridge::Bytes bytes(size);
  // If the file shrank after its size was taken, the read comes up short and fails rather than
  // returning a partly filled buffer. An empty file gives empty bytes.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    return Failure{"Cannot read " + path.string()};
  return bytes;
}

// The handler keeps a reference to `jobs`, which must outlive the dispatcher's use of it.
void register_cover_commands(bridge::Dispatcher& dispatcher, CoverJobs& jobs) {
  dispatcher.add_command("watch_cover_job", [&jobs](const bridge::Args& args) {
    auto channel = args.channel("channel");
    auto job = args.required<std::string>("job");
    if (job.empty() || job.size() > kMaxJobLength)
      return bridge::Reply::failure("A cover job needs a name of 1 to 128 characters.");
    // Needs to happen before the audio is posted: reports for a job without a watch are not kept
    // for later.
    jobs.watch(std::move(job), std::move(channel));
    return bridge::Reply::success(nullptr);
  });
}

// The handlers hold `pool`, `jobs` and `place` by reference, so all three must outlive the routes.
void register_cover_routes(bridge::BinaryRoutes& routes, bridge::WorkerPool& pool, CoverJobs& jobs,
                           const ExportPlace& place) {
  routes.add_query_route("cover/mp3", {kMaxPcmBytes, "audio/mpeg"},
                         [&jobs](std::string_view query, const bridge::Bytes& body, const bridge::Progress&) {
                           return encode_route(jobs, query, body);
                         });
  routes.add_query_route("cover/stretch", {kMaxPcmBytes},
                         [&jobs](std::string_view query, const bridge::Bytes& body, const bridge::Progress&) {
                           return stretch_route(jobs, query, body);
                         });
  routes.add_async_route(
      "cover/save", {kMaxPcmBytes, "application/json"},
      [&pool, &place](std::string query, bridge::Bytes body, bridge::RouteAnswer answer) {
        std::string name = bridge::query_value(query, "name");
        // Checked ahead of every destination, so a bad name is refused even when an exact file is
        // set and the name goes unused.
        if (auto checked = check_export_name(name); !checked) return answer(Failure{checked.error()});
        // Shared, so the callbacks and pool tasks below can be copied without copying the audio.
        auto bytes = std::make_shared<const bridge::Bytes>(std::move(body));
        // The first destination set wins: exact file, then folder, then dialog. The path is copied
        // into the task, which runs after this handler has returned.
        if (place.exact_file) {
          pool.submit([file = *place.exact_file, bytes, answer] { answer_saved(answer, save_exactly(file, *bytes)); });
          return;
        }
        if (place.folder) {
          pool.submit([folder = *place.folder, name, bytes, answer] {
            answer_saved(answer, save_new_file(folder, name, *bytes));
          });
          return;
        }
        if (!place.dialog) {
          return answer(
              Failure{"Saving needs the app's window; a headless run names its folder in HUSHWAVE_EXPORT_DIR."});
        }
        place.dialog->ask(name, [&pool, bytes, answer](std::optional<std::string> path) {
          // No path chosen is answered with JSON null, not a failure, so the page can tell it from
          // a save that went wrong.
          if (!path) return answer(json_bytes(nullptr));
          pool.submit([path = std::move(*path), bytes, answer] { answer_saved(answer, save_replacing(path, *bytes)); });
        });
      });
}

void register_cover_input_route(bridge::BinaryRoutes& routes, std::filesystem::path input) {
  // The file is read afresh for each request, so a change on disk shows up in the next answer.
  routes.add_route(
      "cover/input", {0, "application/octet-stream", "GET"},
      [input = std::move(input)](const bridge::Bytes&, const bridge::Progress&) { return read_input_file(input); });
}

}  // namespace hushwave::cover
