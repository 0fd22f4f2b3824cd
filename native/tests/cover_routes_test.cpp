// The cover routes as the page reaches them: answers, refusals with a text, progress on the
// job's channel, and saving into the export folder or through the dialog.
#include "cover/cover_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cover/pcm_request.h"
#include "platform/sim/sim_event_loop.h"
#include "tests/cover_tone.h"

namespace fs = std::filesystem;
using hushwave::Json;
using hushwave::bridge::Bytes;
using hushwave::cover::body_from_pcm;
using hushwave::cover::kMaxPcmBytes;
using hushwave::platform::PageRequest;
using hushwave::platform::PageResponse;

namespace {

// Turns a response body into a string so that error texts and JSON can be compared and printed on
// failure.
std::string text(const Bytes& body) { return std::string(body.begin(), body.end()); }

// Little-endian 16-bit samples, as the page posts them to `cover/mp3`.
Bytes pcm16_body(const std::vector<float>& samples) {
  Bytes body;
  for (const std::int16_t x : hushwave::testing::pcm16(samples)) {
    // Low byte first. A sample of -2 is 0xFFFE, so it is posted as FE then FF; the mask after the
    // shift drops the sign bits that the shift brings in.
    body.push_back(static_cast<std::uint8_t>(x & 0xFF));
    body.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
  }
  return body;
}

// Stands in for the save dialog. It answers inside `ask` itself, with whatever `answer` holds at
// that moment; left empty, it acts as a user who cancels. Each proposed name is kept in `asked`.
class FakeDialog final : public hushwave::platform::SaveDialog {
 public:
  std::optional<std::string> answer;
  std::vector<std::string> asked;
  void ask(const std::string& name, std::function<void(std::optional<std::string>)> done) override {
    asked.push_back(name);
    done(answer);
  }
};

// A host with just the cover commands and routes. Member order matters: `loop` comes first because
// pool-side parts, events, routes and dispatcher are built on it, and members are destroyed in
// reverse, so it also outlives them.
struct CoverHost {
  hushwave::platform::sim::SimEventLoop loop;
  hushwave::cover::CoverJobs jobs;
  hushwave::cover::ExportPlace place;
  hushwave::bridge::WorkerPool pool{1};
  hushwave::bridge::HostEvents events{loop, hushwave::bridge::host_event_registry()};
  hushwave::bridge::BinaryRoutes routes{loop, pool, events};
  // No plug-in command is permitted here; the tests dispatch only the host command
  // `watch_cover_job`.
  hushwave::bridge::Dispatcher dispatcher{loop, pool, [](auto, auto) { return false; }};
  std::vector<Json> messages;  // on the page's channel 7, in order

  // Registration belongs in the constructor, since the dispatcher ends the process when a command
  // is added after the first dispatch.
  CoverHost() {
    hushwave::cover::register_cover_commands(dispatcher, jobs);
    hushwave::cover::register_cover_routes(routes, pool, jobs, place);
  }

  // Runs the loop on the test's thread until `done` holds. When a pass finds nothing to run, the
  // answer may still be in the making on a worker, so the thread yields instead of leaving. There
  // is no deadline: `done` has to come true.
  template <typename Done>
  void pump(const Done& done) {
    while (!done()) {
      if (loop.run_until_idle() == 0) std::this_thread::yield();
    }
  }

  // Sends `watch_cover_job` as the page would, with a handle to channel 7 that the resolver turns
  // into the real channel. The callback writes to the local `reply`, which is sound because `pump`
  // does not return before it is set.
  hushwave::bridge::Reply watch(const std::string& job) {
    auto channel = std::make_shared<hushwave::bridge::Channel>(
        7, loop, [this](std::uint64_t, const std::string& json) { messages.push_back(Json::parse(json)); });
    std::optional<hushwave::bridge::Reply> reply;
    dispatcher.dispatch(
        {"watch_cover_job", Json{{"channel", {{"$channel", 7}}}, {"job", job}}},
        [channel](std::uint64_t id) { return id == 7 ? channel : nullptr; },
        [&](hushwave::bridge::Reply r) { reply = std::move(r); });
    pump([&] { return reply.has_value(); });
    return *reply;
  }

  // Posts one request and waits for its answer, so a test's calls run strictly one after the
  // other.
  PageResponse post(const std::string& route, const std::string& query, Bytes body) {
    std::optional<PageResponse> answer;
    routes.serve(PageRequest{"POST", "/_host/" + route, query, std::move(body)},
                 [&](PageResponse r) { answer = std::move(r); });
    pump([&] { return answer.has_value(); });
    loop.run_until_idle();  // channel messages posted before the answer are delivered too
    return *answer;
  }
};

// An empty folder named after the running test, so that tests do not meet each other's files. The
// constructor also clears what an earlier run left behind if it ended before its destructor.
struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("hushwave-cover-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  TempDir() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string,
// so compare against content that is not empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(CoverRoutes, Mp3AnswersAnMpegStreamAndReportsOnTheJobsChannelUntilItEnds) {
  CoverHost host;
  // The watch comes before the post, so that the job finds its channel from the first progress
  // message on.
  ASSERT_TRUE(host.watch("job-1").ok);
  auto answer = host.post("cover/mp3", "rate=44100&channels=2&job=job-1",
                          pcm16_body(hushwave::testing::tone(440, 44100, 2, 1.0)));
  ASSERT_EQ(answer.status, 200) << text(answer.body);
  EXPECT_EQ(answer.content_type, "audio/mpeg");
  ASSERT_GE(answer.body.size(), 2u);
  EXPECT_EQ(answer.body[0], 0xFF);  // an MPEG frame sync, no ID3 tag in front
  EXPECT_EQ(answer.body[1] & 0xE0, 0xE0);
  // 44100 frames: 39 MP3 frames, reported at 10, 20, 30 and the last.
  ASSERT_EQ(host.messages.size(), 4u);
  // An MP3 frame at this rate holds 1152 samples per channel, and 44100 / 1152 is 38.3, so 39
  // frames are needed. The last report comes although 39 is no multiple of 10.
  EXPECT_EQ(host.messages.front(), (Json{{"stage", "encoding"}, {"done", 10}, {"total", 39}}));
  EXPECT_EQ(host.messages.back(), (Json{{"stage", "encoding"}, {"done", 39}, {"total", 39}}));
  EXPECT_EQ(host.jobs.watched(), 0u);
}

TEST(CoverRoutes, StretchAnswersStereoFloatsOfTheTemposLength) {
  CoverHost host;
  ASSERT_TRUE(host.watch("s").ok);
  const auto input = hushwave::testing::tone(440, 48000, 2, 1.0);
  // The query gives no channel count, because this route takes its body as stereo floats.
  auto answer = host.post("cover/stretch", "rate=48000&tempo=0.8&job=s", body_from_pcm(input));
  ASSERT_EQ(answer.status, 200) << text(answer.body);
  // One second is 48000 frames, and 48000 / 0.8 makes 60000 frames of two 4-byte floats, 480000
  // bytes.
  EXPECT_EQ(answer.body.size(), 60000u * 2 * sizeof(float));
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back(), (Json{{"stage", "stretching"}, {"done", 12}, {"total", 12}}));
  EXPECT_EQ(host.jobs.watched(), 0u);
}

TEST(CoverRoutes, MalformedRequestsAreRefusedWithAText) {
  CoverHost host;
  // Eight bytes: one stereo frame of floats, or two stereo frames of 16-bit samples. It is whole
  // for both routes, so rows that use it are refused for their query.
  const Bytes stereo_frame = body_from_pcm({0.1f, 0.2f});
  struct Case {
    const char* route;
    std::string query;
    Bytes body;
    std::string text;
  };
  // Rows sit close to the limits: 7999 and 192001 are one outside the range, and 0.25 is itself
  // excluded. Six bytes are whole 16-bit samples but one and a half stereo frames. `nan` parses as
  // a number and fails the range instead, while `0.7x` is not accepted for its leading digits.
  const Case cases[] = {
      {"cover/mp3", "rate=abc&channels=2&job=j", stereo_frame, "The cover job's rate is not a number: \"abc\""},
      {"cover/mp3", "channels=2&job=j", stereo_frame, "The cover job's rate is not a number: \"\""},
      {"cover/mp3", "rate=44100.5&channels=2&job=j", stereo_frame, "The cover job's rate is not a number: \"44100.5\""},
      {"cover/mp3", "rate=7999&channels=2&job=j", stereo_frame,
       "A sample rate of 7999 Hz is outside 8000 to 192000 Hz."},
      {"cover/mp3", "rate=192001&channels=2&job=j", stereo_frame,
       "A sample rate of 192001 Hz is outside 8000 to 192000 Hz."},
      {"cover/mp3", "rate=44100&channels=3&job=j", stereo_frame, "An MP3 has 1 or 2 channels, not 3"},
      {"cover/mp3", "rate=44100&channels=2", stereo_frame, "The cover job needs a name of 1 to 128 characters."},
      {"cover/mp3", "rate=44100&channels=2&job=j", Bytes(5),
       "A body of 5 bytes is not whole frames of 2 16-bit samples."},
      {"cover/mp3", "rate=44100&channels=2&job=j", Bytes(6),
       "A body of 6 bytes is not whole frames of 2 16-bit samples."},
      {"cover/mp3", "rate=44100&channels=1&job=j", Bytes{}, "The cover job got no samples."},
      {"cover/stretch", "rate=44100&tempo=0.25&job=j", stereo_frame,
       "A tempo of 0.25 is outside 0.25 (excluded) to 4."},
      {"cover/stretch", "rate=44100&tempo=4.01&job=j", stereo_frame,
       "A tempo of 4.01 is outside 0.25 (excluded) to 4."},
      {"cover/stretch", "rate=44100&tempo=nan&job=j", stereo_frame, "A tempo of nan is outside 0.25 (excluded) to 4."},
      {"cover/stretch", "rate=44100&tempo=0.7x&job=j", stereo_frame, "The cover job's tempo is not a number: \"0.7x\""},
      {"cover/stretch", "rate=44100&tempo=0.7&job=j", Bytes(4),
       "A body of 4 bytes is not whole frames of 2 32-bit samples."},
  };
  for (const auto& c : cases) {
    auto answer = host.post(c.route, c.query, c.body);
    EXPECT_EQ(answer.status, 400) << c.route << '?' << c.query;
    EXPECT_EQ(text(answer.body), c.text) << c.route << '?' << c.query;
  }
}

// The read limit is one byte past the cap, so a body cut off there still measures as too long. The
// size check works out as 20 × 60 × 48000 × 2 × 4 = 460800000 bytes.
TEST(CoverRoutes, BodiesPastTheCapAreNotReadWhole) {
  CoverHost host;
  for (const char* route : {"/_host/cover/mp3", "/_host/cover/stretch", "/_host/cover/save"})
    EXPECT_EQ(host.routes.body_read_limit(route), kMaxPcmBytes + 1) << route;
  // Ten minutes of 48 kHz stereo slowed to half speed fits.
  EXPECT_GE(kMaxPcmBytes, std::size_t{20} * 60 * 48000 * 2 * sizeof(float));
}

TEST(CoverRoutes, SavingIntoTheExportFolderNeverReplacesAFile) {
  CoverHost host;
  TempDir dir;
  // Set after the routes were registered and still honoured, so the routes must go on looking at
  // this same `place`.
  host.place.folder = dir.path;
  auto first = host.post("cover/save", "name=song.final-cover.mp3", Bytes{'a'});
  // The same name again gets its number before the last dot, so `song.final-cover.mp3` becomes
  // `song.final-cover (2).mp3` and keeps its extension.
  auto second = host.post("cover/save", "name=song.final-cover.mp3", Bytes{'b'});
  ASSERT_EQ(first.status, 200) << text(first.body);
  ASSERT_EQ(second.status, 200) << text(second.body);
  EXPECT_EQ(first.content_type, "application/json");
  EXPECT_EQ(Json::parse(text(first.body)), (dir.path / "song.final-cover.mp3").string());
  EXPECT_EQ(Json::parse(text(second.body)), (dir.path / "song.final-cover (2).mp3").string());
  EXPECT_EQ(read_file(dir.path / "song.final-cover.mp3"), "a");
  EXPECT_EQ(read_file(dir.path / "song.final-cover (2).mp3"), "b");

  // `%2F` decodes to a slash. The refusal quotes the decoded name, which shows that the check runs
  // on the name as it would be used.
  auto refused = host.post("cover/save", "name=..%2Fescape.mp3", Bytes{'c'});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(text(refused.body),
            "\"../escape.mp3\" is not a file name an export can have (no folders, no leading dot).");
  EXPECT_FALSE(fs::exists(dir.path.parent_path() / "escape.mp3"));
}

TEST(CoverRoutes, SavingThroughTheDialogWritesWhereTheUserChoseOrNothingWhenCancelled) {
  CoverHost host;
  TempDir dir;
  FakeDialog dialog;
  host.place.dialog = &dialog;

  // `dialog.answer` is still empty, so this is a cancel: a success whose JSON value is null, not
  // an error.
  auto cancelled = host.post("cover/save", "name=tune-lofi.wav", Bytes{'x'});
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_EQ(text(cancelled.body), "null");
  EXPECT_TRUE(fs::is_empty(dir.path));

  // The dialog asked before replacing; what the user confirmed is replaced.
  const fs::path chosen = dir.path / "mine.wav";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the save begins.
  std::ofstream(chosen) << "old";
  dialog.answer = chosen.string();
  auto saved = host.post("cover/save", "name=tune-lofi.wav", Bytes{'n', 'e', 'w'});
  ASSERT_EQ(saved.status, 200) << text(saved.body);
  EXPECT_EQ(Json::parse(text(saved.body)), chosen.string());
  EXPECT_EQ(read_file(chosen), "new");
  EXPECT_EQ(dialog.asked, (std::vector<std::string>{"tune-lofi.wav", "tune-lofi.wav"}));
  // A single entry means that the save left neither a numbered copy nor a temporary file beside
  // the chosen one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// Neither `place.folder` nor `place.dialog` is set, so there is nowhere to save to.
TEST(CoverRoutes, SavingWithoutAWindowOrAFolderSaysHowToGetOne) {
  CoverHost host;
  auto answer = host.post("cover/save", "name=a.mp3", Bytes{'x'});
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(text(answer.body),
            "Saving needs the app's window; a headless run names its folder in HUSHWAVE_EXPORT_DIR.");
}
