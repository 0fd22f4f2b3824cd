#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace hushwave::bridge {

// A large body posted in parts. WebKitGTK hands a request body to the host at well under
// 100 MB/s when it is one piece, several times faster as parts of a megabyte posted side by
// side; the page posts those, then the route's request names the upload instead of a body.
class UploadParts {
 public:
  using Clock = std::chrono::steady_clock;
  using Bytes = std::vector<std::uint8_t>;

  static constexpr std::size_t kMaxPartBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMaxParts = 4096;
  static constexpr std::size_t kMaxNameLength = 64;
  // An upload no part has reached for this long is dropped: its page gave up on it.
  static constexpr std::chrono::seconds kKeep{120};

  // Keeps at most `max_bytes` over all uploads.
  explicit UploadParts(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Part `index` of upload `name`; a Failure is the text the page sees.
  Status add(std::string_view name, std::string_view index, Bytes part, Clock::time_point now);
  // Parts 0 to `count` - 1 of upload `name`, joined, and the upload gone; it must have exactly those.
  Result<Bytes> take(std::string_view name, std::string_view count);

  std::size_t held_bytes() const { return held_; }

 private:
  struct Upload {
    std::map<std::size_t, Bytes> parts;
    std::size_t bytes = 0;
    Clock::time_point touched;
  };
  void drop_stale(Clock::time_point now);
  void forget(std::map<std::string, Upload, std::less<>>::iterator it);

  std::size_t max_bytes_;
  std::size_t held_ = 0;
  std::map<std::string, Upload, std::less<>> uploads_;
};

}  // namespace hushwave::bridge
