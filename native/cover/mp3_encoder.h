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

// A CBR MP3 (LAME, 192 kbit/s) of interleaved 16-bit samples with 1 or 2 channels, fed in frames
// of 1152. The first frame is LAME's Info tag, so decoders that read it drop the encoder's delay
// and padding and give back exactly the input's length. A long sound at 32, 44.1 or 48 kHz is
// encoded as two halves on two cores and joined at a frame where they agree.
Result<std::vector<std::uint8_t>> encode_mp3(const std::vector<std::int16_t>& interleaved, int channels, long rate,
                                             const FrameProgress& progress);

// The same with one encoder from start to end.
Result<std::vector<std::uint8_t>> encode_mp3_in_one_piece(const std::vector<std::int16_t>& interleaved, int channels,
                                                          long rate, const FrameProgress& progress);

}  // namespace hushwave::cover
