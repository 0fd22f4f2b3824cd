#include "platform/linux/tap_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace hushwave::platform::linux_pulse {
namespace {

std::string journal_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir =
      runtime && *runtime ? std::string(runtime) + "/hushwave" : "/tmp/hushwave-" + std::to_string(getuid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

}  // namespace

std::string journal_path(int owner_pid) { return journal_dir() + "/tap-" + std::to_string(owner_pid) + ".json"; }

bool write_journal(int owner_pid, const TapJournal& journal) {
  nlohmann::json moved = nlohmann::json::object();
  for (const auto& [input, sink] : journal.moved) moved[std::to_string(input)] = sink;
  nlohmann::json doc{{"sink", journal.sink},
                     {"previousDefault", journal.previous_default},
                     {"tookDefault", journal.took_default},
                     {"moved", moved}};
  auto path = journal_path(owner_pid);
  auto temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << doc.dump();
    if (!out.good()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::optional<TapJournal> read_journal(int owner_pid) {
  std::ifstream in(journal_path(owner_pid));
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  TapJournal journal;
  journal.sink = doc.value("sink", "");
  journal.previous_default = doc.value("previousDefault", "");
  journal.took_default = doc.value("tookDefault", false);
  if (auto moved = doc.find("moved"); moved != doc.end() && moved->is_object()) {
    for (const auto& [input, sink] : moved->items()) {
      if (!sink.is_string()) continue;
      char* end = nullptr;
      auto index = std::strtoul(input.c_str(), &end, 10);
      if (end && *end == '\0') journal.moved[static_cast<std::uint32_t>(index)] = sink.get<std::string>();
    }
  }
  return journal;
}

void remove_journal(int owner_pid) { std::remove(journal_path(owner_pid).c_str()); }

}  // namespace hushwave::platform::linux_pulse
