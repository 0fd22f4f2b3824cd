#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hushwave::cover {

// Two encodings of one sound with the same settings and frame grid: `head` from the sound's
// start, its first frame LAME's Info tag, and `tail` from sample 1152 × `tail_first` on, without
// a tag. Joins them at the first frame in [from, to) of the sound where the tail's frame can
// follow the head's: the window shapes of the granule before it agree, and the bit reservoir it
// draws on fits where the head left the next frame's (those bytes are copied from the tail).
// The Info tag is left as the head's. nullopt when no frame qualifies or a stream is not
// MPEG-1 Layer III.
struct JoinedMp3 {
  std::vector<std::uint8_t> bytes;
  // The sound's frame where the tail takes over.
  std::size_t frame = 0;
};
std::optional<JoinedMp3> join_mp3(const std::vector<std::uint8_t>& head, const std::vector<std::uint8_t>& tail,
                                  std::size_t tail_first, std::size_t from, std::size_t to);

}  // namespace hushwave::cover
