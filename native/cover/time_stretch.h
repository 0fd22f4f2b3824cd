#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/result.h"

namespace hushwave::cover {

inline constexpr std::size_t kStretchBlockFrames = 4096;
// Progress goes out every this many blocks.
inline constexpr std::size_t kStretchProgressBlocks = 10;

// Blocks stretched so far and in all.
using BlockProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Frames a stretch at `tempo` gives for `frames`: ceil(frames ÷ tempo).
std::size_t stretched_frames(std::size_t frames, double tempo);

// SoundTouch's WSOLA tempo change with the pitch kept, on interleaved stereo, fed in blocks of
// 4096 frames; the answer is interleaved stereo of exactly stretched_frames().
Result<std::vector<float>> stretch_stereo(const std::vector<float>& stereo, long rate, double tempo,
                                          const BlockProgress& progress);

}  // namespace hushwave::cover
