#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "cover/mp3_frames.h"

namespace hushwave::cover {

// CRC-16 as LAME's Info tag uses it (polynomial 0x8005, reflected, from 0).
std::uint16_t lame_crc16(const std::uint8_t* bytes, std::size_t size);

// Rewrites LAME's Info tag, the stream's first frame, for the frames that now follow it: their
// count, the stream's length, the seek table, the padding after `input_frames` samples (the
// encoder's delay stays), the music's CRC and the tag's own. `frames` are the stream's, tag first.
Status rewrite_info_tag(std::vector<std::uint8_t>& stream, const std::vector<Mp3Frame>& frames,
                        std::size_t input_frames);

}  // namespace hushwave::cover
