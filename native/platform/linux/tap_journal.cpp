/*
 * Keeps one JSON journal per owner process id in a private folder and reads it back even when
 * partly damaged. File operations start at open_folder, which picks, creates and checks the folder
 * and returns its descriptor; journals are then opened, renamed and removed relative to that
 * descriptor. Writing fills a temporary file and renames it over the journal, so a reader finds
 * the old or the new text, not a mixture. Reading keeps what parse_journal could use and renames a
 * journal with problems aside.
 */
#include "platform/linux/tap_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/json_depth.h"

namespace hushwave::platform::linux_pulse {
namespace {

using Json = nlohmann::json;

// A journal is a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kMaxJournalBytes = 1 << 20;
// journal_text produces two levels, the outer object and "moved", so this leaves ample room.
constexpr std::size_t kMaxJournalDepth = 8;

// Sole owner of a file descriptor; -1 means it holds none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The old descriptor moves into `other` and is closed when that object is destroyed.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string journal_name(int owner_pid) { return "tap-" + std::to_string(owner_pid) + ".json"; }

// A relative value is treated like an unset one, as it would make the folder depend on the working
// directory.
bool is_absolute(const char* path) { return path && path[0] == '/'; }

// HOME comes first; the user database is asked only when HOME is unset or relative.
std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); is_absolute(home)) return std::string(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry && is_absolute(entry->pw_dir))
    return std::string(entry->pw_dir);
  return std::nullopt;
}

Failure unsafe(const std::string& folder, const std::string& reason) {
  return Failure{"Unsafe capture journal folder " + folder + ": " + reason + "."};
}

// The folder, opened without following links and checked through the open descriptor, so that
// what is checked is what is written to.
Result<Fd> open_folder(std::string* path_out = nullptr) {
  auto folder = journal_folder_path();
  if (!folder) return Failure{folder.error()};
  const std::string& path = *folder;
  if (path_out) *path_out = path;
  // Only the fallback locations get their parent folders created; a runtime folder is expected to
  // exist already. The error is dropped because the mkdir below then fails and reports it.
  if (!std::getenv("XDG_RUNTIME_DIR") || !is_absolute(std::getenv("XDG_RUNTIME_DIR"))) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  }
  // An existing entry is accepted here and judged by the checks on the opened descriptor.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return unsafe(path, std::string("it cannot be created (") + std::strerror(errno) + ")");
  }
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    // Saved because lstat may overwrite errno. The lstat only picks the wording: O_NOFOLLOW has
    // already made the open fail on a link.
    const int error = errno;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return unsafe(path, "it is a symbolic link");
    if (error == ENOTDIR) return unsafe(path, "it is not a folder");
    return unsafe(path, std::string("it cannot be opened (") + std::strerror(error) + ")");
  }
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0)
    return unsafe(path, std::string("it cannot be read (") + std::strerror(errno) + ")");
  if (info.st_uid != ::geteuid()) return unsafe(path, "it belongs to another user");
  // Only write access matters here: mode 0755 passes, 0775 is refused.
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return unsafe(path, "other users can write to it");
  return dir;
}

// Turns a "moved" key back into a number. The digit test rejects the signs and spaces strtoull
// would accept, and ten digits cannot overflow 64 bits: "4294967295" passes, "4294967296" is
// refused by the range test.
std::optional<std::uint32_t> input_index(const std::string& key) {
  if (key.empty() || key.size() > 10 || key.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  auto value = std::strtoull(key.c_str(), nullptr, 10);
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void log_line(const std::string& text) { std::cerr << "[capture] " << text << std::endl; }

// Renaming keeps the damaged text for inspection and clears the name, so the next read finds no
// journal. A failed rename is only logged.
void set_aside(int dir, const std::string& folder, const std::string& name, const std::string& problem) {
  auto aside = name + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  if (::renameat(dir, name.c_str(), dir, aside.c_str()) == 0) {
    log_line("unreadable capture journal " + folder + "/" + name + " (" + problem + ") set aside as " + aside);
  } else {
    log_line("unreadable capture journal " + folder + "/" + name + " (" + problem +
             ") could not be set aside: " + std::strerror(errno));
  }
}

}  // namespace

std::string journal_text(const TapJournal& journal) {
  Json moved = Json::object();
  // JSON object keys are strings, so input 17 is stored under "17"; input_index reverses this.
  for (const auto& [input, sink] : journal.moved) moved[std::to_string(input)] = sink;
  Json doc{{"sink", journal.sink},
           {"previousDefault", journal.previous_default},
           {"tookDefault", journal.took_default},
           {"moved", moved}};
  // Invalid UTF-8 in a name is written as the replacement character; the default handler would
  // throw.
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An empty `problem` means the whole text was valid. Otherwise `journal` holds the fields that
// could be read, and the rest keep their defaults.
ParsedJournal parse_journal(std::string_view text) {
  ParsedJournal parsed;
  if (text.size() > kMaxJournalBytes) {
    parsed.problem = "too large";
    return parsed;
  }
  // Deeper nesting than a journal ever has is refused before the parser recurses into it.
  if (json_nested_deeper_than(text, kMaxJournalDepth)) {
    parsed.problem = "nested too deeply";
    return parsed;
  }
  // With exceptions off, a syntax error gives a discarded value instead of a throw.
  auto doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    parsed.problem = "not JSON";
    return parsed;
  }
  if (!doc.is_object()) {
    parsed.problem = "not a JSON object";
    return parsed;
  }
  std::vector<std::string> problems;
  // Each field on its own: one bad field does not lose the others.
  auto field = [&](const char* key, bool (Json::*is_kind)() const noexcept) -> const Json* {
    auto it = doc.find(key);
    if (it == doc.end()) {
      problems.push_back(std::string(key) + " missing");
      return nullptr;
    }
    if (!((*it).*is_kind)()) {
      problems.push_back(std::string(key) + " has the wrong type");
      return nullptr;
    }
    return &*it;
  };
  if (auto* sink = field("sink", &Json::is_string)) parsed.journal.sink = sink->get<std::string>();
  if (auto* previous = field("previousDefault", &Json::is_string)) {
    parsed.journal.previous_default = previous->get<std::string>();
  }
  if (auto* took = field("tookDefault", &Json::is_boolean)) parsed.journal.took_default = took->get<bool>();
  if (auto* moved = field("moved", &Json::is_object)) {
    for (const auto& [key, sink] : moved->items()) {
      auto index = input_index(key);
      if (!index || !sink.is_string() || sink.get_ref<const std::string&>().empty()) {
        problems.push_back("moved entry \"" + key + "\" is invalid");
        continue;
      }
      // "7" and "07" both give index 7; the one visited later replaces the other.
      parsed.journal.moved[*index] = sink.get<std::string>();
    }
  }
  // Joins the findings, for example "sink missing, tookDefault has the wrong type".
  for (const auto& problem : problems) parsed.problem += (parsed.problem.empty() ? "" : ", ") + problem;
  return parsed;
}

// The first absolute path wins. With XDG_RUNTIME_DIR unset, XDG_CACHE_HOME set to "cache" and HOME
// to "/home/u", the result is /home/u/.cache/hushwave.
Result<std::string> journal_folder_path() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); is_absolute(runtime)) {
    return std::string(runtime) + "/hushwave";
  }
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); is_absolute(cache)) return std::string(cache) + "/hushwave";
  if (auto home = home_folder()) return *home + "/.cache/hushwave";
  return Failure{"No private folder for the capture journal: XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are unset."};
}

// Also creates the folder if it does not exist, since open_folder does.
Status check_journal_folder() {
  auto folder = open_folder();
  if (!folder) return Failure{folder.error()};
  return {};
}

Status write_journal(int owner_pid, const TapJournal& journal) {
  std::string folder;
  auto dir = open_folder(&folder);
  if (!dir) return Failure{dir.error()};
  const auto name = journal_name(owner_pid);
  const auto text = journal_text(journal);
  // Tells apart writes within this process, including concurrent ones; the pid in the name tells
  // processes apart.
  static std::atomic<unsigned> serial{0};
  // Only a name that already exists leads to another attempt, and each attempt takes a new serial.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto temp = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    Fd file(::openat(dir->get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0 && errno == EEXIST) continue;  // a leftover of an earlier process with our pid
    auto failed = [&](const char* step) {
      // Built before unlinkat, which could change errno.
      auto text = std::string("Could not ") + step + " the capture journal in " + folder + ": " + std::strerror(errno);
      ::unlinkat(dir->get(), temp.c_str(), 0);
      return Failure{text};
    };
    if (file.get() < 0)
      return Failure{"Could not create the capture journal in " + folder + ": " + std::strerror(errno)};
    // write may accept fewer bytes than asked, so `done` advances by what was taken and the rest
    // is sent again.
    for (std::size_t done = 0; done < text.size();) {
      auto n = ::write(file.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed("write");
      done += static_cast<std::size_t>(n);
    }
    // close can report a delayed write error, so it is checked before the rename. Releasing first
    // keeps the destructor from closing the descriptor twice.
    if (::close(file.release()) != 0) return failed("write");
    // Both names are in the same folder, so the rename replaces an earlier journal in one step.
    if (::renameat(dir->get(), temp.c_str(), dir->get(), name.c_str()) != 0) return failed("replace");
    return {};
  }
  return Failure{"Could not create the capture journal in " + folder + ": too many leftover temporary files"};
}

// Gives nullopt when the folder is unusable or the journal is absent, cannot be opened or is not a
// regular file. Damaged content still gives a journal.
std::optional<TapJournal> read_journal(int owner_pid) {
  std::string folder;
  auto dir = open_folder(&folder);
  if (!dir) {
    log_line("capture journals not read: " + dir.error());
    return std::nullopt;
  }
  const auto name = journal_name(owner_pid);
  // O_NONBLOCK keeps a FIFO under this name from blocking the open; the file type is checked
  // afterwards. A symbolic link fails to open and is set aside.
  Fd file(::openat(dir->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    // Having no journal is an ordinary case and is not logged.
    if (errno == ENOENT) return std::nullopt;
    set_aside(dir->get(), folder, name, std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    set_aside(dir->get(), folder, name, "not a regular file");
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    auto n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Stops just past the limit, which is enough for parse_journal to answer "too large".
    if (text.size() > kMaxJournalBytes) break;
  }
  auto parsed = parse_journal(text);
  if (!parsed.problem.empty()) set_aside(dir->get(), folder, name, parsed.problem);
  // Returned even after being set aside, so the caller can still use the fields that survived.
  return parsed.journal;
}

void remove_journal(int owner_pid) {
  auto dir = open_folder();
  // The result is ignored, so removing an absent journal does nothing.
  if (dir) ::unlinkat(dir->get(), journal_name(owner_pid).c_str(), 0);
}

}  // namespace hushwave::platform::linux_pulse
