/*
 * Puts exported bytes on disk so that a target name appears only once its content is complete.
 * Every save first goes through write_temporary, which fills a hidden file in the target's own
 * folder. place_new_file then gives that file a free name, while save_replacing renames it over
 * the given path. When a later step reports an error, the temporary is removed and the caller gets
 * a failure text instead of a path.
 */
#include "cover/export_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

namespace hushwave::cover {
namespace {

namespace fs = std::filesystem;

// Enough numbered names for any folder a person keeps; past it the folder is likely not theirs.
constexpr int kMaxNumbered = 9999;

// unique_ptr skips the deleter for null, so a failed fopen closes nothing.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string failure_text(const fs::path& path, const std::string& reason) {
  return "Could not save " + path.filename().string() + " in " + path.parent_path().string() + ": " + reason;
}

// A temporary file beside `target` holding `bytes`, created fresh (never an existing one).
Result<fs::path> write_temporary(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path temp =
        target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random()) + ".part");
    errno = 0;
    // The x mode makes fopen fail with EEXIST when the name is taken, so another file is never
    // truncated. Only that error earns a new random name, for up to 16 tries.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temp.c_str(), "wbx"));
    if (!file) {
      if (errno == EEXIST) continue;
      return Failure{failure_text(target, std::strerror(errno))};
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // errno is copied after each step because the next call may overwrite it.
    const int write_error = errno;
    const bool flushed = written && std::fflush(file.get()) == 0;
    const int flush_error = errno;
    // release() gives up ownership first, so the deleter cannot close the file twice. The result
    // counts because a close can still report a failed write.
    const bool closed = std::fclose(file.release()) == 0;
    if (written && flushed && closed) return temp;
    std::error_code ignored;
    fs::remove(temp, ignored);
    const int error = !written ? write_error : !flushed ? flush_error : errno;
    return Failure{failure_text(target, std::strerror(error ? error : EIO))};
  }
  return Failure{failure_text(target, "no free temporary name")};
}

// `bytes` under the first of `name`, "name (2)", … up to number `last` that is free in `folder`.
Result<fs::path> place_new_file(const fs::path& folder, std::string_view name, const std::vector<std::uint8_t>& bytes,
                                int last) {
  auto temp = write_temporary(folder / std::string(name), bytes);
  if (!temp) return Failure{temp.error()};
  std::error_code ignored;
  for (int n = 1; n <= last; ++n) {
    const fs::path target = folder / numbered_name(name, n);
    std::error_code error;
    // A hard link appears under the new name only if none is there: no window for a race.
    fs::create_hard_link(*temp, target, error);
    if (!error) {
      // Both names point at the same file now, so removing the temporary one leaves the data under
      // the target.
      fs::remove(*temp, ignored);
      return target;
    }
    if (error == std::errc::file_exists) continue;
    // A file system without hard links: take the name when it is free.
    if (fs::exists(target, ignored)) continue;
    fs::rename(*temp, target, error);
    if (!error) return target;
    fs::remove(*temp, ignored);
    return Failure{failure_text(target, error.message())};
  }
  fs::remove(*temp, ignored);
  return Failure{failure_text(folder / std::string(name),
                              last == 1 ? "a file of that name is already there" : "every numbered name is taken")};
}

}  // namespace

Status check_export_name(std::string_view name) {
  if (name.empty()) return Failure{"The export needs a file name."};
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || name.front() == '.') {
    // Without a NUL, find gives npos and substr keeps the whole name; with one, the quoted text
    // ends before it.
    return Failure{"\"" + std::string(name.substr(0, name.find('\0'))) +
                   "\" is not a file name an export can have (no folders, no leading dot)."};
  }
  return {};
}

std::string numbered_name(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  // Only the last dot counts: with n = 2, "a.tar.gz" becomes "a.tar (2).gz", and "song" becomes
  // "song (2)".
  const auto dot = name.rfind('.');
  const auto stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const auto extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

Result<fs::path> save_new_file(const fs::path& folder, std::string_view name, const std::vector<std::uint8_t>& bytes) {
  if (auto checked = check_export_name(name); !checked) return Failure{checked.error()};
  return place_new_file(folder, name, bytes, kMaxNumbered);
}

Result<fs::path> save_exactly(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // With 1 as the last number only the plain name is tried, so a taken name ends in a failure and
  // not in a numbered copy.
  return place_new_file(path.parent_path(), path.filename().string(), bytes, 1);
}

Result<fs::path> save_replacing(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  auto temp = write_temporary(path, bytes);
  if (!temp) return Failure{temp.error()};
  std::error_code error;
  // Until this rename the old file is untouched, so a failed write leaves it whole.
  fs::rename(*temp, path, error);
  if (!error) return path;
  std::error_code ignored;
  fs::remove(*temp, ignored);
  return Failure{failure_text(path, error.message())};
}

}  // namespace hushwave::cover
