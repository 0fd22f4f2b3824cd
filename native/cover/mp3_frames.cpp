/*
 * Walks a stream of MP3 frames header by header, each computed frame size leading to the next, and
 * reads from the side information the fields that joining needs. mpeg1_frames builds the list and
 * refuses the whole stream at the first frame that does not parse. main_data_before then uses
 * those offsets to find main-data bytes that run across frame borders.
 */
#include "cover/mp3_frames.h"

#include <algorithm>

namespace hushwave::cover {
namespace {

// In kbit/s, indexed by four header bits. The zeros at 0 (free format) and 15 (forbidden) make
// mpeg1_frames refuse the stream.
constexpr std::array<int, 16> kBitrates = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<int, 4> kRates = {44100, 48000, 32000, 0};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Reads the highest bit first. The span must cover every bit taken, as the 17 or 32 bytes of
  // side information do.
  int take(int bits) {
    int value = 0;
    for (int i = 0; i < bits; ++i, ++position_) {
      const int bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
      value = (value << 1) | bit;
    }
    return value;
  }
  void skip(int bits) { position_ += static_cast<std::size_t>(bits); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// The side information's granule fields, of which only the block type matters here.
int granule_block_type(BitReader& bits) {
  bits.skip(12 + 9 + 8 + 4);  // part2_3_length, big_values, global_gain, scalefac_compress
  int block_type = 0;
  if (bits.take(1)) {  // window switching
    block_type = bits.take(2);
    bits.skip(1 + 2 * 5 + 3 * 3);  // mixed block, two tables, three subblock gains
  } else {
    // Both branches use 22 bits after the flag, so a granule takes 59 bits either way and the next
    // one starts in the right place.
    bits.skip(3 * 5 + 4 + 3);  // three tables, two region counts
  }
  bits.skip(3);  // preflag, scalefac_scale, count1table_select
  return block_type;
}

}  // namespace

std::optional<std::vector<Mp3Frame>> mpeg1_frames(std::span<const std::uint8_t> stream) {
  std::vector<Mp3Frame> frames;
  std::size_t offset = 0;
  while (offset < stream.size()) {
    if (stream.size() - offset < 4) return std::nullopt;
    const auto* h = &stream[offset];
    // Sync, MPEG-1, Layer III.
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) return std::nullopt;
    const bool crc = (h[1] & 0x01) == 0;
    const int kbps = kBitrates[static_cast<std::size_t>(h[2] >> 4)];
    const int rate = kRates[static_cast<std::size_t>((h[2] >> 2) & 0x03)];
    if (kbps == 0 || rate == 0) return std::nullopt;
    Mp3Frame frame;
    frame.offset = offset;
    // At 192 kbit/s and 44100 Hz, 27648000 / 44100 gives 626 in whole numbers, or 627 with the
    // padding bit.
    frame.size = static_cast<std::size_t>(144000 * kbps / rate + ((h[2] >> 1) & 0x01));
    frame.channels = (h[3] >> 6) == 3 ? 1 : 2;
    const std::size_t side_info = frame.channels == 1 ? 17 : 32;
    frame.data_offset = offset + 4 + (crc ? 2 : 0) + side_info;
    // Checked before the reader is built, so the side information lies inside both the frame and
    // the stream.
    if (frame.data_offset > offset + frame.size || offset + frame.size > stream.size()) return std::nullopt;
    BitReader bits(stream.subspan(offset + 4 + (crc ? 2 : 0), side_info));
    frame.main_data_begin = bits.take(9);
    bits.skip(frame.channels == 1 ? 5 + 4 : 3 + 2 * 4);  // private bits, scfsi
    for (auto& granule : frame.block_type) {
      for (int c = 0; c < frame.channels; ++c) granule[static_cast<std::size_t>(c)] = granule_block_type(bits);
    }
    frames.push_back(frame);
    offset += frame.size;
  }
  return frames;
}

std::optional<std::vector<std::size_t>> main_data_before(const std::vector<Mp3Frame>& frames, std::size_t first,
                                                         std::size_t index, std::size_t count) {
  std::vector<std::size_t> positions;
  positions.reserve(count);
  for (std::size_t f = index; f > first && positions.size() < count; --f) {
    const Mp3Frame& frame = frames[f - 1];
    // Counts back through one frame's data area and stops at data_offset, so headers and side
    // information are stepped over when the bytes run on into an earlier frame.
    for (std::size_t at = frame.offset + frame.size; at > frame.data_offset && positions.size() < count; --at)
      positions.push_back(at - 1);
  }
  if (positions.size() < count) return std::nullopt;
  std::reverse(positions.begin(), positions.end());
  return positions;
}

}  // namespace hushwave::cover
