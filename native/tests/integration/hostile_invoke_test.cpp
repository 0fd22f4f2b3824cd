// Hostile request lines fed to the real `hushwave invoke`: every line is answered and the process
// ends by itself. Built against the sanitized host too, where any sanitizer report is a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/integration/subprocess.h"
#include "tests/nested_json.h"

namespace {

using hushwave::testing::Child;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> corpus() {
  std::ifstream file(HUSHWAVE_BRIDGE_CORPUS);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string request(const std::string& cmd, const std::string& args_text) {
  return "{\"cmd\":\"" + cmd + "\",\"args\":" + args_text + "}";
}

// Sanitizer reports go to files in a fresh folder rather than to the child's standard error.
class SanitizerLogs {
 public:
  SanitizerLogs() : dir_(std::filesystem::temp_directory_path() / ("hushwave-san-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* old = std::getenv(name);
      std::string value = old ? std::string(old) + ":" : "";
      ::setenv(name, (value + "log_path=" + (dir_ / "report").string()).c_str(), 1);
    }
  }
  ~SanitizerLogs() { std::filesystem::remove_all(dir_); }

  std::string reports() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::ifstream file(entry.path());
      text += std::string(std::istreambuf_iterator<char>(file), {});
    }
    return text;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace

TEST(HostileInvoke, EveryLineIsAnsweredAndTheHostEndsCleanly) {
  const std::string too_deep = "Invalid request: nested deeper than 256 levels";
  struct Line {
    std::string text;
    const char* error;  // the expected error, or null for any answer
  };
  std::vector<Line> lines;
  for (auto& text : corpus()) {
    if (text.find_first_not_of(" \t\r") != std::string::npos) lines.push_back({text, nullptr});
  }
  ASSERT_GT(lines.size(), 40u) << "corpus not found at " << HUSHWAVE_BRIDGE_CORPUS;
  for (bool objects : {false, true}) {
    lines.push_back(
        {request("is_window_detached", "{\"v\":" + hushwave::testing::nested_json(254, objects) + "}"), nullptr});
    lines.push_back({request("is_window_detached", "{\"v\":" + hushwave::testing::nested_json(255, objects) + "}"),
                     too_deep.c_str()});
    lines.push_back({request("is_window_detached", "{\"v\":" + hushwave::testing::nested_json(100000, objects) + "}"),
                     too_deep.c_str()});
  }
  std::string huge = "[0";
  for (int i = 0; i < 1000000; ++i) huge += ",0.5";
  lines.push_back({request("push_native_output_samples", "{\"samples\":" + huge + "]}"), nullptr});
  lines.push_back({request("is_window_detached", "{\"v\":" + huge + "]}"), nullptr});
  lines.push_back({request("no_such\xff\xfe", "{}"), nullptr});
  lines.push_back({request("is_window_detached", "{\"v\":\"\xc3\x28\xed\xa0\x80\xf8\x88\x80\x80\x80\"}"), nullptr});
  lines.push_back({std::string("\xef\xbb\xbf") + request("is_window_detached", "{}"), nullptr});

  ::signal(SIGPIPE, SIG_IGN);  // a host that died mid-input is reported below, not by killing the test
  SanitizerLogs logs;
  Child child({HUSHWAVE_EXE, "invoke"}, true, true);
  std::jthread writer([&] {
    try {
      for (const auto& line : lines) child.write(line.text + "\n");
    } catch (const std::exception&) {
      // The child stopped reading; the missing answers say so.
    }
    child.close_input();
  });
  for (const auto& line : lines) {
    auto answer = child.read_line(60s);
    if (!answer) {
      ADD_FAILURE() << "no answer to " << line.text.substr(0, 200);
      break;  // the exit status and any sanitizer report below say why
    }
    auto reply = Json::parse(*answer, nullptr, false);
    ASSERT_TRUE(reply.is_object() && reply["ok"].is_boolean()) << *answer;
    if (!reply["ok"].get<bool>()) {
      EXPECT_FALSE(reply["error"].get<std::string>().empty()) << line.text.substr(0, 200);
    }
    if (line.error) {
      EXPECT_EQ(reply["error"], std::string(line.error)) << line.text.substr(0, 200);
    }
  }
  writer.join();
  EXPECT_FALSE(child.read_line(20s)) << "more answers than lines";
  EXPECT_EQ(child.wait(), 1);  // some lines failed, and nothing else went wrong
  EXPECT_EQ(logs.reports(), "");
}
