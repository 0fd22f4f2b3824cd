#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace hushwave::cover {

// The page names the file, never the folder: a name with a separator, a NUL or a leading dot
// (".", "..", hidden files) is refused with the text the page shows.
Status check_export_name(std::string_view name);

// "song-cover.mp3" → "song-cover (2).mp3" for n = 2; n = 1 is the name itself.
std::string numbered_name(std::string_view name, int n);

// Writes `bytes` as a new file in `folder` under `name`, or under the first numbered name that is
// free ("song-cover (2).mp3"): an existing file is never replaced. The bytes go to a hidden
// temporary file beside it first, so a failure leaves nothing behind. Answers the path written.
Result<std::filesystem::path> save_new_file(const std::filesystem::path& folder, std::string_view name,
                                            const std::vector<std::uint8_t>& bytes);

// Writes `bytes` as the new file `path`; fails when something is there already.
Result<std::filesystem::path> save_exactly(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Writes `bytes` to `path` through a temporary file beside it, replacing what is there: for a
// path the user chose and confirmed in a save dialog.
Result<std::filesystem::path> save_replacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace hushwave::cover
