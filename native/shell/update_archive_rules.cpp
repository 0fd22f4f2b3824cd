/*
 * Decides, from an archive entry's path, kind and link target alone, whether it may be unpacked
 * and under which name. The path is split into parts, checked, and joined again in a normalised
 * form; nothing here touches the disk. A refusal carries the entry's path and the reason.
 */
#include "shell/update_archive_rules.h"

#include <string_view>
#include <vector>

namespace hushwave::shell {
namespace {

using Kind = platform::ArchiveEntry::Kind;

// Drops empty and "." parts but keeps ".." for the caller to judge: "./app//bin/" gives "app",
// "bin". The views point into `path`, whose text must outlive them.
std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto end = path.find('/');
    auto part = path.substr(0, end);
    if (!part.empty() && part != ".") parts.push_back(part);
    // Must leave before the next line: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

std::string join(const std::vector<std::string_view>& parts) {
  std::string out;
  for (auto part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace

Result<std::string> vet_update_archive_entry(const platform::ArchiveEntry& entry) {
  const std::string& path = entry.path;
  auto refuse = [&](std::string_view why) {
    return Failure{"The update archive is refused: " + path + " " + std::string(why)};
  };
  if (path.find('\0') != std::string::npos) return refuse("has a NUL in its name");
  if (path.starts_with('/')) return refuse("is an absolute path");
  auto parts = parts_of(path);
  for (auto part : parts) {
    if (part == "..") return refuse("climbs out with \"..\"");
  }
  switch (entry.kind) {
    case Kind::File:
    case Kind::Directory:
      break;
    case Kind::Symlink: {
      if (entry.link_target.empty() || entry.link_target.starts_with('/')) {
        return refuse("is a symlink that leads out of the program folder");
      }
      // Resolved from the link's own folder, the target may climb only before it descends (a
      // later ".." could climb out through another symlink), and never above the tree.
      auto depth = static_cast<long>(parts.size()) - 1;
      bool descended = false;
      for (auto part : parts_of(entry.link_target)) {
        if (part == "..") {
          if (descended || --depth < 0) return refuse("is a symlink that leads out of the program folder");
        } else {
          descended = true;
        }
      }
      break;
    }
    case Kind::Hardlink:
      return refuse("is a hard link");
    case Kind::Other:
      return refuse("is a device or other special file");
  }
  // A directory such as "./" may normalise to nothing, meaning the tree's root; an entry of
  // another kind needs a name.
  if (parts.empty() && entry.kind != Kind::Directory) return refuse("has no name");
  return join(parts);
}

}  // namespace hushwave::shell
