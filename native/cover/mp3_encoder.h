#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/result.h"

namespace hushwave::cover {

inline constexpr int kMp3Kbps = 192;
inline constexpr std::size_t kMp3FrameSamples = 1152;
// Progress goes out every this many frames.
inline constexpr std::size_t kMp3ProgressFrames = 10;

// Frames encoded so far and in all.
using FrameProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// A CBR MP3 (LAME, 192 kbit/s) of interleaved samples with 1 or 2 channels, fed in frames of
// 1152 after conversion to 16 bits. The first frame is LAME's Info tag, so decoders that read it
// drop the encoder's delay and padding and give back exactly the input's length.
Result<std::vector<std::uint8_t>> encode_mp3(const std::vector<float>& interleaved, int channels, long rate,
                                             const FrameProgress& progress);

// -1 … 1 to 16 bits: negatives times 32768, positives times 32767.
std::int16_t to_int16(float sample);

}  // namespace hushwave::cover
