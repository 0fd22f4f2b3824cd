/*
 * Drives the sound server through command-line tools and measures what it plays. The queries run
 * pactl, parse its JSON and join its lists: a process id leads to a stream, the stream's sink
 * index to a sink name. The waiting functions repeat those queries with short sleeps, since
 * streams appear and move at their own pace. Players and recorders are handed out as Child
 * objects, so a tone lasts no longer than its owner keeps it. Samples taken from a sink's monitor
 * go to rms and the frequency functions, which are plain arithmetic.
 */
#include "tests/integration/sound_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace hushwave::testing {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::optional<std::string> missing_sound_server() {
  if (!std::filesystem::exists(HUSHWAVE_EXE)) return std::string("no host executable at ") + HUSHWAVE_EXE;
  if (!std::getenv("XDG_RUNTIME_DIR")) return std::string("no XDG_RUNTIME_DIR (run the tests under scripts/test-env)");
  int status = 1;
  // Asking for the sinks doubles as the test for a running daemon: pactl exits non-zero when it
  // cannot connect.
  auto sinks = run({"pactl", "list", "short", "sinks"}, &status);
  if (status != 0) return std::string("no PulseAudio daemon (run the tests under scripts/test-env)");
  for (const char* sink : {"fake_speakers", "fake_headphones", "fake_native_out"}) {
    if (sinks.find(sink) == std::string::npos)
      return std::string("the daemon lacks the null sinks of scripts/test-env");
  }
  return std::nullopt;
}

std::string sound_server() {
  const char* server = std::getenv("HUSHWAVE_SOUND_SERVER");
  // A variable set to nothing counts as unset.
  return server && *server ? server : "pulseaudio";
}

// The exit status is not looked at; if pactl fails and prints nothing, the parse throws.
Json pactl(const std::string& what) { return Json::parse(run({"pactl", "-f", "json", "list", what})); }

std::string default_sink() { return Json::parse(run({"pactl", "-f", "json", "info"}))["default_sink_name"]; }

void set_default_sink(const std::string& sink) { run({"pactl", "set-default-sink", sink}); }

std::string sink_name(int index) {
  for (const auto& sink : pactl("sinks")) {
    if (sink["index"] == index) return sink["name"];
  }
  return "";
}

std::string sink_format(const std::string& sink) {
  for (const auto& each : pactl("sinks")) {
    if (each["name"] == sink) {
      std::string spec = each["sample_specification"];
      // Keeps the first word: "s16le 2ch 48000Hz" gives "s16le".
      return spec.substr(0, spec.find(' '));
    }
  }
  return "";
}

std::vector<std::string> tap_sinks() {
  std::vector<std::string> taps;
  for (const auto& sink : pactl("sinks")) {
    std::string name = sink["name"];
    if (name.starts_with("hushwave_tap_")) taps.push_back(name);
  }
  return taps;
}

std::pair<int, std::string> stream_of(pid_t pid) {
  for (const auto& input : pactl("sink-inputs")) {
    // The server holds the process id as a text property. A stream without it reads as "" and so
    // matches no process.
    if (input["properties"].value("application.process.id", "") == std::to_string(pid)) {
      // The first matching stream wins. Its sink's name comes from a second query, so a sink
      // removed in between gives a valid index with an empty name, which wait_for_stream takes as
      // not playing yet.
      return {input["index"].get<int>(), sink_name(input["sink"])};
    }
  }
  return {-1, ""};
}

std::string sink_of(pid_t pid) { return stream_of(pid).second; }

std::string wait_for_stream(pid_t pid) {
  // 100 tries 50 ms apart: about 5 s, plus the time pactl takes.
  for (int i = 0; i < 100; ++i) {
    if (auto sink = sink_of(pid); !sink.empty()) return sink;
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

std::string wait_for_sink(pid_t pid, const std::function<bool(const std::string&)>& wanted) {
  std::string sink;
  // Gives up after 200 tries, about 10 s. `wanted` is also asked about "" while the process has no
  // stream, and the sink returned on time-out is one it refused, so callers must check the result.
  for (int i = 0; i < 200 && !wanted(sink = sink_of(pid)); ++i) std::this_thread::sleep_for(50ms);
  return sink;
}

bool wait_until_silent_sink(const std::string& sink) {
  const auto plays_on_sink = [&] {
    for (const auto& input : pactl("sink-inputs")) {
      if (sink_name(input["sink"]) == sink) return true;
    }
    return false;
  };
  for (int i = 0; i < 100 && plays_on_sink(); ++i) std::this_thread::sleep_for(50ms);
  // Asks once more, so a stream that ended during the last sleep still counts as gone.
  return !plays_on_sink();
}

std::string source_of(pid_t pid) {
  for (const auto& output : pactl("source-outputs")) {
    if (output["properties"].value("application.process.id", "") != std::to_string(pid)) continue;
    for (const auto& source : pactl("sources")) {
      if (source["index"] == output["source"]) return source["name"];
    }
  }
  return "";
}

std::string tone_file(double frequency) {
  auto path = std::filesystem::temp_directory_path() / ("hushwave-tone-" + std::to_string(int(frequency)) + ".wav");
  // The file outlives the process, so later runs find it and skip sox.
  if (!std::filesystem::exists(path)) {
    run({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", path.string(), "synth", "60", "sine",
         std::to_string(frequency), "vol", "0.5"});
  }
  return path.string();
}

std::unique_ptr<Child> play_tone(const std::string& sink, double frequency) {
  std::vector<std::string> argv{"paplay", "--latency-msec=20"};
  if (!sink.empty()) argv.insert(argv.end(), {"-d", sink});
  argv.push_back(tone_file(frequency));
  return std::make_unique<Child>(argv, false, false);
}

std::unique_ptr<Child> play_buffered_tone(const std::string& sink, double frequency) {
  return std::make_unique<Child>(std::vector<std::string>{"paplay", "-d", sink, tone_file(frequency)}, false, false);
}

std::vector<float> record_monitor(const std::string& sink, int rate, double seconds) {
  Child parec({"parec", "-d", sink + ".monitor", "--format=float32le", "--channels=2", "--rate=" + std::to_string(rate),
               "--raw", "--latency-msec=10"},
              false, true);
  // A frame is 2 channels of 4 bytes: 0.5 s at 48000 is 24000 frames, 192000 bytes, 48000 floats.
  // The 10 s limit covers the whole read, so a stalled monitor yields fewer samples.
  auto bytes = parec.read_bytes(static_cast<std::size_t>(seconds * rate) * 8, 10s);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

std::unique_ptr<Child> record(const std::string& source) {
  std::vector<std::string> argv{"parec", "--raw", "--latency-msec=20"};
  if (!source.empty()) argv.insert(argv.end(), {"-d", source});
  argv.push_back("/dev/null");
  return std::make_unique<Child>(argv, false, false);
}

double rms(const float* samples, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
  // `count` is in floats, not frames; zero samples give 0 instead of a division by zero.
  return count ? std::sqrt(sum / double(count)) : 0.0;
}

double frequency(const float* stereo, std::size_t frames, int rate) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t f = 1; f < frames; ++f) {
    if (stereo[2 * (f - 1)] < 0 && stereo[2 * f] >= 0) {
      if (!crossings) first = f;
      last = f;
      ++crossings;
    }
  }
  // n crossings enclose n - 1 periods. A 1000 Hz tone at rate 48000 that crosses at frames 48, 96,
  // … 4752 has 99 crossings: 98 * 48000 / 4704 = 1000. Fewer than two crossings, as in silence,
  // give 0.
  return crossings > 1 ? (crossings - 1) * double(rate) / double(last - first) : 0.0;
}

double steady_frequency(const std::vector<float>& stereo, int rate) {
  const auto window = static_cast<std::size_t>(rate / 10);
  std::vector<double> found;
  // `at` counts frames, the vector floats, hence the factor 2. A rest shorter than a window is
  // dropped.
  for (std::size_t at = 0; (at + window) * 2 <= stereo.size(); at += window) {
    found.push_back(frequency(stereo.data() + 2 * at, window, rate));
  }
  if (found.empty()) return 0.0;
  std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
  // For an even number of windows this is the upper of the middle two: 960, 1000, 1000, 1000 gives
  // 1000.
  return found[found.size() / 2];
}

}  // namespace hushwave::testing
