#pragma once

#include <string>

#include "base/result.h"
#include "platform/tree_installer.h"

namespace hushwave::shell {

// Where an update archive's member lands in the new install tree (normalised, relative; empty
// for the tree's own folder), or why it is refused: absolute paths, "..", symlinks that lead out
// of the tree, hard links, devices and other special files.
Result<std::string> vet_update_archive_entry(const platform::ArchiveEntry& entry);

}  // namespace hushwave::shell
