#include "cover/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <string>

namespace hushwave::cover {
namespace {

struct LameDeleter {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

// The worst case LAME documents for one call: 1.25 × samples + 7200 bytes.
std::size_t output_room(std::size_t frames) { return frames + frames / 4 + 7200; }

}  // namespace

std::int16_t to_int16(float sample) {
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  return static_cast<std::int16_t>(clamped < 0 ? clamped * 32768.0f : clamped * 32767.0f);
}

Result<std::vector<std::uint8_t>> encode_mp3(const std::vector<float>& interleaved, int channels, long rate,
                                             const FrameProgress& progress) {
  if (channels != 1 && channels != 2) return Failure{"An MP3 has 1 or 2 channels"};
  Lame lame(lame_init());
  if (!lame) return Failure{"The MP3 encoder could not start"};
  lame_set_in_samplerate(lame.get(), static_cast<int>(rate));
  lame_set_num_channels(lame.get(), channels);
  lame_set_mode(lame.get(), channels == 1 ? MONO : JOINT_STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), kMp3Kbps);
  lame_set_bWriteVbrTag(lame.get(), 1);
  // No ID3 tag: the Info tag frame must stay the stream's first bytes.
  lame_set_write_id3tag_automatic(lame.get(), 0);
  if (lame_init_params(lame.get()) < 0)
    return Failure{"The MP3 encoder refused " + std::to_string(rate) + " Hz with " + std::to_string(channels) +
                   " channels"};

  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  const std::uint64_t total = (frames + kMp3FrameSamples - 1) / kMp3FrameSamples;
  std::vector<std::uint8_t> out;
  out.reserve(frames / 4 + 8192);
  std::vector<std::int16_t> left(kMp3FrameSamples), right(kMp3FrameSamples);
  std::vector<std::uint8_t> chunk(output_room(kMp3FrameSamples));
  std::uint64_t done = 0;
  for (std::size_t start = 0; start < frames; start += kMp3FrameSamples) {
    const std::size_t n = std::min(kMp3FrameSamples, frames - start);
    for (std::size_t i = 0; i < n; ++i) {
      const float* frame = &interleaved[(start + i) * static_cast<std::size_t>(channels)];
      left[i] = to_int16(frame[0]);
      // A mono render gives its one channel as both inputs.
      right[i] = channels == 2 ? to_int16(frame[1]) : left[i];
    }
    const int written = lame_encode_buffer(lame.get(), left.data(), right.data(), static_cast<int>(n), chunk.data(),
                                           static_cast<int>(chunk.size()));
    if (written < 0) return Failure{"The MP3 encoder failed (code " + std::to_string(written) + ")"};
    out.insert(out.end(), chunk.begin(), chunk.begin() + written);
    ++done;
    if (progress && (done % kMp3ProgressFrames == 0 || done == total)) progress(done, total);
  }
  const int flushed = lame_encode_flush(lame.get(), chunk.data(), static_cast<int>(chunk.size()));
  if (flushed < 0) return Failure{"The MP3 encoder failed to finish (code " + std::to_string(flushed) + ")"};
  out.insert(out.end(), chunk.begin(), chunk.begin() + flushed);

  // LAME left room for its Info tag in the first frame; the tag is known only now.
  std::vector<std::uint8_t> tag(output_room(kMp3FrameSamples));
  const std::size_t tag_size = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
  if (tag_size > 0 && tag_size <= out.size() && tag_size <= tag.size())
    std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tag_size), out.begin());
  if (progress && total == 0) progress(0, 0);
  return out;
}

}  // namespace hushwave::cover
