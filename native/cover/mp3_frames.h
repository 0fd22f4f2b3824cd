#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hushwave::cover {

// One MPEG-1 Layer III frame of a stream, as far as joining two streams needs it.
struct Mp3Frame {
  std::size_t offset = 0;
  std::size_t size = 0;
  // Where the frame's main data area starts: after its header, CRC and side information.
  std::size_t data_offset = 0;
  // How many main-data bytes before the header the frame's own data starts (the bit reservoir).
  int main_data_begin = 0;
  int channels = 0;
  // [granule][channel]: 0 long, 1 start, 2 short, 3 stop.
  std::array<std::array<int, 2>, 2> block_type{};
};

// The frames of a stream of MPEG-1 Layer III frames back to back; nullopt when it is anything
// else (another version or layer, free format, or stray bytes).
std::optional<std::vector<Mp3Frame>> mpeg1_frames(std::span<const std::uint8_t> stream);

// The stream positions of the last `count` main-data bytes before frame `index`'s header, in
// stream order, taken from frames `first` to `index - 1`; nullopt when those hold fewer.
std::optional<std::vector<std::size_t>> main_data_before(const std::vector<Mp3Frame>& frames, std::size_t first,
                                                         std::size_t index, std::size_t count);

}  // namespace hushwave::cover
