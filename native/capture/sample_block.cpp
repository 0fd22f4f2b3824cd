/*
 * Writes float samples out as the text of a JSON array. Each public function only maps an output
 * index to a source sample; the shared template sizes the buffer for the worst case, fills it
 * through a raw pointer and trims the rest.
 */
#include "capture/sample_block.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace hushwave::capture {
namespace {

// Longest shortest-form float32 ("-1.1754944e-38") plus the separator.
constexpr std::size_t kMaxNumber = 16;

inline char* put(char* at, float value) {
  if (!std::isfinite(value)) {
    std::memcpy(at, "null", 4);
    return at + 4;
  }
  return std::to_chars(at, at + kMaxNumber, value).ptr;
}

template <typename Sample>
void encode(std::size_t count, std::string& out, Sample sample) {
  // Two brackets plus 16 bytes per number: two samples reserve 34 bytes, and if they come out as
  // `[0.5,null]` the last resize keeps 10.
  out.resize(2 + count * kMaxNumber);
  char* at = out.data();
  *at++ = '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i) *at++ = ',';
    at = put(at, sample(i));
  }
  *at++ = ']';
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace

void encode_interleaved(const float* samples, std::size_t count, std::string& out) {
  encode(count, out, [samples](std::size_t i) { return samples[i]; });
}

void encode_mono_as_stereo(const float* samples, std::size_t count, std::string& out) {
  encode(count * 2, out, [samples](std::size_t i) { return samples[i / 2]; });
}

void encode_planar(const float* left, const float* right, std::size_t frames, std::string& out) {
  // Indices 0 to 3 read left[0], right[0], left[1], right[1].
  encode(frames * 2, out, [left, right](std::size_t i) { return (i & 1) ? right[i / 2] : left[i / 2]; });
}

}  // namespace hushwave::capture
