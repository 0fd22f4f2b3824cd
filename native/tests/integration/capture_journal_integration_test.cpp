// The capture journal and the tap's ownership against a real PulseAudio daemon, through
// `hushwave invoke`: damaged journals, hostile journal folders, two hosts at once. Needs the
// sinks of scripts/test-env: "fake_speakers" (the default) and "fake_headphones".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/integration/sound_server.h"
#include "tests/integration/subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace hushwave::testing;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kAnotherCapture = "Another Hushwave is already capturing audio.";

std::unique_ptr<Child> play_tone(const std::string& sink) {
  auto player = hushwave::testing::play_tone(sink, 440);
  wait_for_sink(player->pid(), [&](const std::string& s) { return s == sink; });
  return player;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A headless host fed command lines, its environment changed by `env` words ("-u NAME",
// "NAME=value"). Sample-channel blocks are skipped.
struct Host {
  explicit Host(const std::vector<std::string>& env = {}) : child(argv(env), true, true) {}

  static std::vector<std::string> argv(const std::vector<std::string>& env) {
    std::vector<std::string> words{"env"};
    words.insert(words.end(), env.begin(), env.end());
    words.insert(words.end(), {HUSHWAVE_EXE, "invoke"});
    return words;
  }

  Json call(const std::string& cmd, const Json& args = Json::object()) {
    child.write(Json{{"cmd", cmd}, {"args", args}}.dump() + "\n");
    for (;;) {
      auto line = child.read_line(20s);
      if (!line) return Json{{"ok", false}, {"error", "no reply to " + cmd}};
      if (line->empty() || (*line)[0] == '[') continue;
      auto reply = Json::parse(*line);
      if (reply.value("cmd", "") == cmd) return reply;
    }
  }

  void kill_hard() {
    child.kill(SIGKILL);
    child.wait();
  }

  Child child;
};

const Json kSystem{{"channel", "$channel"}, {"targetId", "system"}};

// ---- Damaged journals ----

struct DamagedJournal {
  const char* label;
  std::string text;       // "$SINK": the dead host's tap; "$INPUT": the captured stream's index
  bool back_on_own_sink;  // the journal still tells where the stream came from
};

void PrintTo(const DamagedJournal& c, std::ostream* out) { *out << c.label; }

class ADamagedJournal : public testing::TestWithParam<DamagedJournal> {};

// A host dies while capturing and its journal is damaged: the next start still succeeds, sets the
// journal aside, and gives back what the journal and the server still tell.
TEST_P(ADamagedJournal, IsSetAsideAndTheNextStartRestoresWhatItCan) {
  REQUIRE_SOUND_SERVER();
  const auto& c = GetParam();
  auto player = play_tone("fake_headphones");
  ASSERT_EQ(sink_of(player->pid()), "fake_headphones");
  pid_t dead = 0;
  {
    Host host;
    ASSERT_TRUE(host.call("start_capture", kSystem)["ok"]);
    dead = host.child.pid();
    host.kill_hard();
  }
  auto [input, sink] = stream_of(player->pid());
  ASSERT_TRUE(sink.starts_with("hushwave_tap_"));
  const fs::path folder = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "hushwave";
  const fs::path journal = folder / ("tap-" + std::to_string(dead) + ".json");
  ASSERT_TRUE(fs::exists(journal)) << "the dead host journaled its capture in " << folder;
  std::string text = c.text;
  for (auto at = text.find("$SINK"); at != std::string::npos; at = text.find("$SINK")) text.replace(at, 5, sink);
  for (auto at = text.find("$INPUT"); at != std::string::npos; at = text.find("$INPUT")) {
    text.replace(at, 6, std::to_string(input));
  }
  std::ofstream(journal, std::ios::trunc) << text;

  int status = 1;
  auto reply = run({HUSHWAVE_EXE, "invoke", "get_capture_status"}, &status);
  EXPECT_EQ(status, 0) << c.label;
  EXPECT_EQ(Json::parse(reply, nullptr, false).value("running", true), false) << reply;
  EXPECT_TRUE(tap_sinks().empty());
  EXPECT_EQ(default_sink(), "fake_speakers");
  EXPECT_EQ(sink_of(player->pid()), c.back_on_own_sink ? "fake_headphones" : "fake_speakers");
  EXPECT_FALSE(fs::exists(journal));
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto name = entry.path().filename().string();
    if (name.starts_with(journal.filename().string() + ".corrupt-")) {
      ++aside;
      EXPECT_EQ(read_text(entry.path()), text);
      fs::remove(entry.path());
    }
  }
  EXPECT_EQ(aside, 1) << "set aside once";
}

INSTANTIATE_TEST_SUITE_P(
    Journals, ADamagedJournal,
    testing::Values(
        DamagedJournal{
            "sink_null",
            R"({"sink":null,"previousDefault":"fake_speakers","tookDefault":true,"moved":{"$INPUT":"fake_headphones"}})",
            false},
        DamagedJournal{
            "previous_default_null",
            R"({"sink":"$SINK","previousDefault":null,"tookDefault":true,"moved":{"$INPUT":"fake_headphones"}})", true},
        DamagedJournal{
            "took_default_yes",
            R"({"sink":"$SINK","previousDefault":"fake_speakers","tookDefault":"yes","moved":{"$INPUT":"fake_headphones"}})",
            true},
        DamagedJournal{
            "moved_entry_null",
            R"({"sink":"$SINK","previousDefault":"fake_speakers","tookDefault":true,"moved":{"$INPUT":null}})", false},
        DamagedJournal{
            "moved_an_array",
            R"({"sink":"$SINK","previousDefault":"fake_speakers","tookDefault":true,"moved":["fake_headphones"]})",
            false},
        DamagedJournal{"truncated", R"({"sink":"$SINK","previousDefault":"fake_speakers","tookDef)", false},
        DamagedJournal{"an_array", R"([{"sink":"$SINK","moved":{"$INPUT":"fake_headphones"}}])", false},
        DamagedJournal{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Hostile journal folders ----

struct Victim {
  fs::path path = fs::temp_directory_path() / ("hushwave-victim-" + std::to_string(::getpid()));
  Victim() { std::ofstream(path) << "precious"; }
  ~Victim() { fs::remove(path); }
  std::string text() const { return read_text(path); }
};

// Links at every name a host with this pid could write its journal under.
void plant_links(const fs::path& folder, pid_t pid, const fs::path& victim) {
  auto name = "tap-" + std::to_string(pid) + ".json";
  for (const auto& each : {name, name + ".tmp"}) fs::create_symlink(victim, folder / each);
}

// Another user prepared our runtime journal folder, open to all, with links to a victim: the
// capture is refused with the reason, nothing is taken, and the victim keeps its content.
TEST(HostileJournalFolder, InTheRuntimeFolderRefusesTheCapture) {
  REQUIRE_SOUND_SERVER();
  Victim victim;
  auto player = play_tone("fake_headphones");
  char pattern[] = "/tmp/hushwave-hostile-run.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path runtime = pattern;
  const fs::path folder = runtime / "hushwave";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  {
    Host host({"XDG_RUNTIME_DIR=" + runtime.string()});
    plant_links(folder, host.child.pid(), victim.path);
    auto started = host.call("start_capture", kSystem);
    EXPECT_FALSE(started["ok"]) << started.dump();
    EXPECT_EQ(started.value("error", ""),
              "Unsafe capture journal folder " + folder.string() + ": other users can write to it.");
    EXPECT_EQ(host.call("get_capture_status")["value"]["running"], false);
    EXPECT_TRUE(tap_sinks().empty());
    EXPECT_EQ(default_sink(), "fake_speakers");
    EXPECT_EQ(sink_of(player->pid()), "fake_headphones");
  }
  EXPECT_EQ(victim.text(), "precious");
  fs::remove_all(runtime);
}

// Without XDG_RUNTIME_DIR the journal goes to the user's cache folder, never to the shared
// /tmp/hushwave-<uid> another user may have prepared; the capture works and undoes itself.
TEST(HostileJournalFolder, WithoutARuntimeFolderTheSharedTempFolderIsNeverUsed) {
  REQUIRE_SOUND_SERVER();
  Victim victim;
  auto player = play_tone("fake_headphones");
  const fs::path shared = fs::temp_directory_path() / ("hushwave-" + std::to_string(::getuid()));
  // Only created (world-writable) when missing, so that nobody else's folder changes.
  const bool made = fs::create_directory(shared);
  if (made) fs::permissions(shared, fs::perms::all, fs::perm_options::replace);
  char pattern[] = "/tmp/hushwave-cache.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path cache = pattern;
  pid_t pid = 0;
  {
    Host host({"-u", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME=" + cache.string()});
    pid = host.child.pid();
    plant_links(shared, pid, victim.path);
    auto started = host.call("start_capture", kSystem);
    ASSERT_TRUE(started["ok"]) << started.dump();
    EXPECT_TRUE(fs::exists(cache / "hushwave" / ("tap-" + std::to_string(pid) + ".json")));
    EXPECT_EQ(fs::status(cache / "hushwave").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(host.call("stop_capture")["ok"]);
    EXPECT_EQ(sink_of(player->pid()), "fake_headphones");
  }
  EXPECT_EQ(victim.text(), "precious");
  auto name = "tap-" + std::to_string(pid) + ".json";
  for (const auto& each : {name, name + ".tmp"}) fs::remove(shared / each);
  if (made) fs::remove_all(shared);
  fs::remove_all(cache);
}

// ---- Two hosts ----

// While one host captures, a second refuses in words, for the whole system and for one
// application, and the first keeps its capture and gives everything back at its stop.
TEST(TwoHosts, TheSecondRefusesWhileTheFirstKeepsCapturing) {
  REQUIRE_SOUND_SERVER();
  auto player = play_tone("fake_headphones");
  Host first;
  ASSERT_TRUE(first.call("start_capture", kSystem)["ok"]);
  const auto tap = wait_for_sink(player->pid(), [](const std::string& s) { return s.starts_with("hushwave_tap_"); });
  ASSERT_TRUE(tap.starts_with("hushwave_tap_"));
  {
    Host second;
    for (const Json& args :
         {kSystem, Json{{"channel", "$channel"}, {"targetId", "pid:" + std::to_string(player->pid())}}}) {
      auto refused = second.call("start_capture", args);
      EXPECT_FALSE(refused["ok"]) << args.dump();
      EXPECT_EQ(refused.value("error", ""), kAnotherCapture) << args.dump();
      EXPECT_EQ(second.call("get_capture_status")["value"]["running"], false);
    }
    EXPECT_EQ(first.call("get_capture_status")["value"]["running"], true);
    EXPECT_EQ(tap_sinks(), std::vector<std::string>{tap});
    EXPECT_EQ(default_sink(), "fake_speakers");
    EXPECT_EQ(sink_of(player->pid()), tap);
  }
  EXPECT_EQ(first.call("get_capture_status")["value"]["running"], true);
  ASSERT_TRUE(first.call("stop_capture")["ok"]);
  EXPECT_EQ(default_sink(), "fake_speakers");
  EXPECT_EQ(sink_of(player->pid()), "fake_headphones");
  EXPECT_TRUE(tap_sinks().empty());

  // The refusal lasts only while the other capture does.
  Host later;
  EXPECT_TRUE(later.call("start_capture", kSystem)["ok"]);
  EXPECT_TRUE(later.call("stop_capture")["ok"]);
}

}  // namespace
