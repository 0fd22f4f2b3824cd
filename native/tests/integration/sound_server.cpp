#include "tests/integration/sound_server.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace hushwave::testing {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::optional<std::string> missing_sound_server() {
  if (!std::filesystem::exists(HUSHWAVE_EXE)) return std::string("no host executable at ") + HUSHWAVE_EXE;
  if (!std::getenv("XDG_RUNTIME_DIR")) return std::string("no XDG_RUNTIME_DIR (run the tests under scripts/test-env)");
  int status = 1;
  auto sinks = run({"pactl", "list", "short", "sinks"}, &status);
  if (status != 0) return std::string("no PulseAudio daemon (run the tests under scripts/test-env)");
  for (const char* sink : {"fake_speakers", "fake_headphones", "fake_native_out"}) {
    if (sinks.find(sink) == std::string::npos)
      return std::string("the daemon lacks the null sinks of scripts/test-env");
  }
  return std::nullopt;
}

Json pactl(const std::string& what) { return Json::parse(run({"pactl", "-f", "json", "list", what})); }

std::string default_sink() { return Json::parse(run({"pactl", "-f", "json", "info"}))["default_sink_name"]; }

std::string sink_name(int index) {
  for (const auto& sink : pactl("sinks")) {
    if (sink["index"] == index) return sink["name"];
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
    if (input["properties"].value("application.process.id", "") == std::to_string(pid)) {
      return {input["index"].get<int>(), sink_name(input["sink"])};
    }
  }
  return {-1, ""};
}

std::string sink_of(pid_t pid) { return stream_of(pid).second; }

std::string wait_for_stream(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    if (auto sink = sink_of(pid); !sink.empty()) return sink;
    std::this_thread::sleep_for(50ms);
  }
  return "";
}

std::string tone_file(double frequency) {
  auto path = std::filesystem::temp_directory_path() / ("hushwave-tone-" + std::to_string(int(frequency)) + ".wav");
  if (!std::filesystem::exists(path)) {
    run({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", path.string(), "synth", "60", "sine",
         std::to_string(frequency), "vol", "0.5"});
  }
  return path.string();
}

std::unique_ptr<Child> play_tone(const std::string& sink, double frequency) {
  return std::make_unique<Child>(
      std::vector<std::string>{"paplay", "--latency-msec=20", "-d", sink, tone_file(frequency)}, false, false);
}

std::unique_ptr<Child> play_buffered_tone(const std::string& sink, double frequency) {
  return std::make_unique<Child>(std::vector<std::string>{"paplay", "-d", sink, tone_file(frequency)}, false, false);
}

}  // namespace hushwave::testing
