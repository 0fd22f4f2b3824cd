/*
 * Brings an MP3's Info tag into line with the frames that follow it, editing the first frame in
 * place so the stream keeps its length. rewrite_info_tag checks the tag's layout and the padding's
 * range before it changes a byte, then fills in the counts, seek table, padding and checksums. The
 * frame list must describe the stream as it is now, because the tag's position and the audio frame
 * count come from it.
 */
#include "cover/mp3_info_tag.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace hushwave::cover {
namespace {

// Offsets in the tag, from its "Info" marker.
constexpr std::size_t kFlags = 4, kFrames = 8, kBytes = 12, kToc = 16, kLame = 120, kDelays = 141, kMusicLength = 148,
                      kMusicCrc = 152, kTagCrc = 154, kTagEnd = 156;
// Frames, bytes, seek table and quality, as LAME writes them.
constexpr std::uint32_t kAllFields = 0x0F;
constexpr std::size_t kTocEntries = 100;
constexpr std::size_t kSamplesPerFrame = 1152;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void put_be32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
void put_be16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value);
}

// LAME's seek table for a constant bit rate, as LAME builds it: the running frame count sampled
// into 400 slots, halved whenever they fill, each hundredth then read from the samples in floats.
void write_seek_table(std::uint8_t* toc, std::size_t frames) {
  constexpr std::size_t kSlots = 400;
  std::array<std::size_t, kSlots> bag{};
  std::size_t count = 0, seen = 0, want = 1, pos = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    ++count;
    if (++seen < want) continue;
    if (pos < kSlots) {
      bag[pos++] = count;
      seen = 0;
    }
    if (pos == kSlots) {
      // Keeps every second sample: 400 frames fill the slots with 1 to 400, which shrink to 200
      // slots holding 2, 4, … 400. From then on one sample is taken per two frames.
      for (std::size_t i = 1; i < kSlots; i += 2) bag[i / 2] = bag[i];
      want *= 2;
      pos /= 2;
    }
  }
  toc[0] = 0;
  for (std::size_t i = 1; i < kTocEntries; ++i) {
    if (pos == 0) break;
    const float j = static_cast<float>(i) / static_cast<float>(kTocEntries);
    const auto index = std::min(static_cast<std::size_t>(std::floor(j * static_cast<float>(pos))), pos - 1);
    const float act = static_cast<float>(bag[index]), sum = static_cast<float>(count);
    // For 400 frames, entry 50 reads slot 100 of 200, which holds 202, and 256 × 202 / 400 gives
    // 129. The cap keeps the value within a byte.
    toc[i] = static_cast<std::uint8_t>(std::min(255, static_cast<int>(256.0 * act / sum)));
  }
}

}  // namespace

std::uint16_t lame_crc16(const std::uint8_t* bytes, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // Bits leave at the low end, so 0xA001 is 0x8005 with its 16 bits reversed.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Status rewrite_info_tag(std::vector<std::uint8_t>& stream, const std::vector<Mp3Frame>& frames,
                        std::size_t input_frames) {
  if (frames.size() < 2) return Failure{"The MP3 has no frames after its tag"};
  const Mp3Frame& tag_frame = frames.front();
  std::uint8_t* tag = stream.data() + tag_frame.data_offset;
  if (tag_frame.data_offset + kTagEnd > tag_frame.offset + tag_frame.size ||
      (std::memcmp(tag, "Info", 4) != 0 && std::memcmp(tag, "Xing", 4) != 0) || be32(tag + kFlags) != kAllFields ||
      std::memcmp(tag + kLame, "LAME", 4) != 0)
    return Failure{"The MP3's first frame is not LAME's Info tag"};

  const std::size_t audio_frames = frames.size() - 1;
  // Delay and padding share three bytes, 12 bits each: the middle byte's high half ends the delay
  // and its low half begins the padding.
  const std::size_t delay = (std::size_t{tag[kDelays]} << 4) | (tag[kDelays + 1] >> 4);
  const std::size_t coded = audio_frames * kSamplesPerFrame;
  // The first test also keeps the unsigned subtraction from wrapping. 1000 frames code 1152000
  // samples; with a delay of 576 and 1150000 input samples the padding is 1424, within the field's
  // limit of 4095.
  if (coded < delay + input_frames || coded - delay - input_frames > 0xFFF)
    return Failure{"The MP3's frames do not cover " + std::to_string(input_frames) + " samples"};
  const std::size_t padding = coded - delay - input_frames;

  put_be32(tag + kFrames, static_cast<std::uint32_t>(audio_frames));
  put_be32(tag + kBytes, static_cast<std::uint32_t>(stream.size()));
  write_seek_table(tag + kToc, audio_frames);
  // A padding of 1424 (0x590) puts 5 in the low half here and 0x90 in the next byte; the mask
  // keeps the delay's bits.
  tag[kDelays + 1] = static_cast<std::uint8_t>((tag[kDelays + 1] & 0xF0) | (padding >> 8));
  tag[kDelays + 2] = static_cast<std::uint8_t>(padding & 0xFF);
  put_be32(tag + kMusicLength, static_cast<std::uint32_t>(stream.size()));
  const std::size_t music = tag_frame.offset + tag_frame.size;
  put_be16(tag + kMusicCrc, lame_crc16(stream.data() + music, stream.size() - music));
  // Must come after every other write: it covers the frame from its header up to this field, the
  // music's CRC included.
  put_be16(tag + kTagCrc,
           lame_crc16(stream.data() + tag_frame.offset, tag_frame.data_offset + kTagCrc - tag_frame.offset));
  return Status::success();
}

}  // namespace hushwave::cover
