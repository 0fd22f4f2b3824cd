#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace hushwave::bridge {

// A large answer handed out in parts. WebKitGTK reads a custom scheme's answer in small pieces,
// about 2 s for 77 MB in one piece; fetched as parts of a megabyte side by side it comes faster.
// Only for requests that ask for it, so other callers keep plain answers.
class AnswerParts {
 public:
  using Clock = std::chrono::steady_clock;
  using Bytes = std::vector<std::uint8_t>;

  static constexpr std::size_t kPartBytes = std::size_t{1} << 20;
  // Smaller answers go whole.
  static constexpr std::size_t kFromBytes = 4 * kPartBytes;
  // An answer not fetched to its end for this long is dropped: its page gave up on it.
  static constexpr std::chrono::seconds kKeep{120};

  struct Held {
    std::string name;
    std::size_t bytes;
    std::size_t parts;
  };
  Held hold(Bytes answer, Clock::time_point now);
  // Part `index` of answer `name`; the answer is gone once each part has been fetched.
  Result<Bytes> part(std::string_view name, std::string_view index, Clock::time_point now);

  std::size_t held_bytes() const;

 private:
  struct Answer {
    Bytes bytes;
    std::vector<bool> fetched;
    std::size_t left;
    Clock::time_point touched;
  };
  std::map<std::string, Answer, std::less<>> answers_;
  std::uint64_t last_ = 0;
};

}  // namespace hushwave::bridge
