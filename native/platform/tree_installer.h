#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hushwave::platform {

// One member of an update archive, as the archive states it.
struct ArchiveEntry {
  enum class Kind { File, Directory, Symlink, Hardlink, Other };
  std::string path;
  Kind kind = Kind::Other;
  std::string link_target;  // symlinks and hard links
};

// Where a member lands inside the new tree (a relative path; empty for the tree's own folder),
// or why it must not be unpacked. The rules belong to the layer above.
using ArchiveEntryCheck = std::function<Result<std::string>(const ArchiveEntry& entry)>;

// Replaces an install tree with the contents of an archive, all or nothing.
class TreeInstaller {
 public:
  virtual ~TreeInstaller() = default;
  // Unpacks `archive` (a tar file, compressed or not) into a new folder beside `tree_dir`, every
  // member vetted by `check` first; then, when the new tree holds the file `required_file`,
  // swaps the two folders in one step and removes the old one. On any failure the tree is left
  // as it was and the new folder is gone.
  virtual Status replace_tree(const std::string& tree_dir, std::string_view archive, const ArchiveEntryCheck& check,
                              const std::string& required_file) = 0;
};

}  // namespace hushwave::platform
