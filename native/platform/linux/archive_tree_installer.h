#pragma once

#include <memory>

#include "platform/tree_installer.h"

namespace hushwave::platform::linux_host {

// Unpacks with libarchive into a sibling folder and swaps with renameat2(RENAME_EXCHANGE).
std::unique_ptr<TreeInstaller> make_tree_installer();

}  // namespace hushwave::platform::linux_host
