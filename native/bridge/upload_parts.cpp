/*
 * Collects the numbered parts of large uploads and hands each upload back as one body. add() files
 * a part under its upload's name and index, and take() checks that the set is complete, joins it
 * and removes the upload. Both keep one running total of held bytes, which limits all uploads
 * together. No lock is taken here, so calls must not overlap.
 */
#include "bridge/upload_parts.h"

#include "bridge/parse_number.h"

namespace hushwave::bridge {
namespace {

Result<std::size_t> count_of(std::string_view text, std::string_view what) {
  const auto value = parse_number<std::size_t>(text);
  if (!value || *value >= UploadParts::kMaxParts)
    return Failure{"An upload's " + std::string(what) + " is not a number below 4096: \"" + std::string(text) + "\""};
  return *value;
}

Status check_name(std::string_view name) {
  if (name.empty() || name.size() > UploadParts::kMaxNameLength)
    return Failure{"An upload needs a name of 1 to 64 characters."};
  return Status::success();
}

}  // namespace

Status UploadParts::add(std::string_view name, std::string_view index_text, Bytes part, Clock::time_point now) {
  // Done first, so bytes held by abandoned uploads are free again before the size check below.
  drop_stale(now);
  if (auto checked = check_name(name); !checked) return checked;
  auto index = count_of(index_text, "part index");
  if (!index) return Failure{index.error()};
  if (part.size() > kMaxPartBytes) return Failure{"An upload's part is at most 8 MiB."};
  auto it = uploads_.find(name);
  if (it == uploads_.end()) it = uploads_.emplace(std::string(name), Upload{}).first;
  Upload& upload = it->second;
  upload.touched = now;
  // A part sent again replaces the earlier one, so its old size is taken off first: with 10 bytes
  // held, swapping a 4-byte part for a 6-byte one gives 12.
  const std::size_t replaced = upload.parts.contains(*index) ? upload.parts[*index].size() : 0;
  if (held_ - replaced + part.size() > max_bytes_) {
    // Going over the limit drops the whole upload, including the parts already received, and
    // `upload` dangles from here on.
    forget(it);
    return Failure{"The upload is larger than the host takes."};
  }
  held_ = held_ - replaced + part.size();
  upload.bytes = upload.bytes - replaced + part.size();
  upload.parts[*index] = std::move(part);
  return Status::success();
}

Result<UploadParts::Bytes> UploadParts::take(std::string_view name, std::string_view count_text) {
  if (auto checked = check_name(name); !checked) return Failure{checked.error()};
  auto count = count_of(count_text, "part count");
  if (!count) return Failure{count.error()};
  auto it = uploads_.find(name);
  if (it == uploads_.end()) return Failure{"No upload is called \"" + std::string(name) + "\"."};
  Upload& upload = it->second;
  // Parts are keyed by index, so having exactly `count` of them below `count` means all are there.
  const bool whole = upload.parts.size() == *count && (*count == 0 || upload.parts.rbegin()->first == *count - 1);
  // Parts 0, 1 and 3 with a count of 3 have the right number but end at 3 instead of 2, so they
  // fail. The upload is dropped then too, and the page has to post it all again.
  if (!whole) {
    forget(it);
    return Failure{"The upload \"" + std::string(name) + "\" is missing parts."};
  }
  Bytes joined;
  joined.reserve(upload.bytes);
  // The map iterates by index, so parts join in order however they arrived.
  for (const auto& [index, part] : upload.parts) joined.insert(joined.end(), part.begin(), part.end());
  forget(it);
  return joined;
}

void UploadParts::drop_stale(Clock::time_point now) {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    // Fetched before forget(), which erases the element and makes `it` unusable.
    auto next = std::next(it);
    if (now - it->second.touched > kKeep) forget(it);
    it = next;
  }
}

// Every removal goes through here, which keeps `held_` equal to the sum of the uploads' bytes.
void UploadParts::forget(std::map<std::string, Upload, std::less<>>::iterator it) {
  held_ -= it->second.bytes;
  uploads_.erase(it);
}

}  // namespace hushwave::bridge
