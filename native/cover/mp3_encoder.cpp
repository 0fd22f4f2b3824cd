#include "cover/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "cover/mp3_frames.h"
#include "cover/mp3_info_tag.h"
#include "cover/mp3_join.h"

namespace hushwave::cover {
namespace {

struct LameDeleter {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameDeleter>;

// Halves are joined in the frames after the middle: the head encodes this many beyond it, the
// tail starts this many before it, so both have settled where they meet.
constexpr std::size_t kJoinFrames = 48;
constexpr std::size_t kTailLeadFrames = 8;
// A sound shorter than this many frames is encoded in one piece.
constexpr std::size_t kSplitFrames = 1000;

// The worst case LAME documents for one call: 1.25 × samples + 7200 bytes.
std::size_t output_room(std::size_t frames) { return frames + frames / 4 + 7200; }

// An encoder for whole frames, with LAME's Info tag as its first frame when `tagged`. LAME fills
// tables shared by every encoder as it starts one, so encoders start one at a time.
Result<Lame> open_encoder(int channels, long rate, bool tagged) {
  static std::mutex starting;
  const std::lock_guard lock(starting);
  Lame lame(lame_init());
  if (!lame) return Failure{"The MP3 encoder could not start"};
  lame_set_in_samplerate(lame.get(), static_cast<int>(rate));
  lame_set_num_channels(lame.get(), channels);
  lame_set_mode(lame.get(), channels == 1 ? MONO : JOINT_STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), kMp3Kbps);
  lame_set_bWriteVbrTag(lame.get(), tagged ? 1 : 0);
  // No ID3 tag: the Info tag frame must stay the stream's first bytes.
  lame_set_write_id3tag_automatic(lame.get(), 0);
  if (lame_init_params(lame.get()) < 0)
    return Failure{"The MP3 encoder refused " + std::to_string(rate) + " Hz with " + std::to_string(channels) +
                   " channels"};
  return lame;
}

// `pcm` through `lame`; `on_frame` follows each frame of input.
Result<std::vector<std::uint8_t>> encode_piece(lame_global_flags* lame, std::span<const std::int16_t> pcm, int channels,
                                               const std::function<void()>& on_frame) {
  const auto stride = static_cast<std::size_t>(channels);
  const std::size_t frames = pcm.size() / stride;
  std::vector<std::uint8_t> out;
  out.reserve(frames / 4 + 8192);
  std::vector<std::int16_t> left(kMp3FrameSamples), right(kMp3FrameSamples);
  std::vector<std::uint8_t> chunk(output_room(kMp3FrameSamples));
  for (std::size_t start = 0; start < frames; start += kMp3FrameSamples) {
    const std::size_t n = std::min(kMp3FrameSamples, frames - start);
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = pcm[(start + i) * stride];
      // A mono sound gives its one channel as both inputs.
      right[i] = pcm[(start + i) * stride + stride - 1];
    }
    const int written = lame_encode_buffer(lame, left.data(), right.data(), static_cast<int>(n), chunk.data(),
                                           static_cast<int>(chunk.size()));
    if (written < 0) return Failure{"The MP3 encoder failed (code " + std::to_string(written) + ")"};
    out.insert(out.end(), chunk.begin(), chunk.begin() + written);
    if (on_frame) on_frame();
  }
  const int flushed = lame_encode_flush(lame, chunk.data(), static_cast<int>(chunk.size()));
  if (flushed < 0) return Failure{"The MP3 encoder failed to finish (code " + std::to_string(flushed) + ")"};
  out.insert(out.end(), chunk.begin(), chunk.begin() + flushed);

  if (lame_get_bWriteVbrTag(lame)) {
    // LAME left room for its Info tag in the first frame; the tag is known only now.
    std::vector<std::uint8_t> tag(output_room(kMp3FrameSamples));
    const std::size_t tag_size = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tag_size > 0 && tag_size <= out.size() && tag_size <= tag.size())
      std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tag_size), out.begin());
  }
  return out;
}

// Reports every tenth frame of the whole and the last, from the caller's thread only, however
// many encoders count.
class FrameCounter {
 public:
  FrameCounter(std::uint64_t total, const FrameProgress& progress) : total_(total), progress_(progress) {}
  void count() { done_.fetch_add(1, std::memory_order_relaxed); }
  void report() {
    // The joined halves encode a few frames twice: the count stops short of the end until it is.
    const std::uint64_t done = std::min(done_.load(std::memory_order_relaxed), total_ ? total_ - 1 : 0);
    const std::uint64_t step = done / kMp3ProgressFrames * kMp3ProgressFrames;
    if (!progress_ || step <= reported_) return;
    reported_ = step;
    progress_(step, total_);
  }
  void finish() {
    if (progress_) progress_(total_, total_);
  }

 private:
  std::uint64_t total_;
  const FrameProgress& progress_;
  std::atomic<std::uint64_t> done_{0};
  std::uint64_t reported_ = 0;
};

bool splittable(std::size_t frames, long rate) {
  // Only where LAME keeps the input's rate, so input and output frames share one grid.
  const bool mpeg1 = rate == 32000 || rate == 44100 || rate == 48000;
  return mpeg1 && frames >= kSplitFrames * kMp3FrameSamples && std::thread::hardware_concurrency() >= 2;
}

// The two halves on two cores, joined; nullopt when they would not join (then one piece does).
Result<std::optional<std::vector<std::uint8_t>>> encode_halves(const std::vector<std::int16_t>& pcm, int channels,
                                                               long rate, FrameCounter& counter) {
  const auto stride = static_cast<std::size_t>(channels);
  const std::size_t frames = pcm.size() / stride;
  const std::size_t middle = frames / kMp3FrameSamples / 2;
  const std::size_t tail_first = middle - kTailLeadFrames;
  const std::size_t head_end = std::min(frames, (middle + kJoinFrames) * kMp3FrameSamples);
  const std::span<const std::int16_t> all(pcm);

  auto head_encoder = open_encoder(channels, rate, true);
  if (!head_encoder) return Failure{head_encoder.error()};
  auto tail_encoder = open_encoder(channels, rate, false);
  if (!tail_encoder) return Failure{tail_encoder.error()};
  Result<std::vector<std::uint8_t>> tail = Failure{"The MP3 encoder's second half did not run"};
  std::jthread second([&] {
    try {
      tail = encode_piece(tail_encoder->get(), all.subspan(tail_first * kMp3FrameSamples * stride), channels,
                          [&] { counter.count(); });
    } catch (const std::exception& error) {
      tail = Failure{std::string("The MP3 encoder's second half failed: ") + error.what()};
    }
  });
  auto head = encode_piece(head_encoder->get(), all.first(head_end * stride), channels, [&] {
    counter.count();
    counter.report();
  });
  second.join();
  if (!head) return Failure{head.error()};
  if (!tail) return Failure{tail.error()};
  // The head's last frames hear the silence after its end: they are not candidates.
  auto joined = join_mp3(*head, *tail, tail_first, middle, middle + kJoinFrames - kTailLeadFrames);
  if (!joined) return std::optional<std::vector<std::uint8_t>>{};
  const auto joined_frames = mpeg1_frames(std::span(joined->bytes));
  if (!joined_frames) return std::optional<std::vector<std::uint8_t>>{};
  if (auto tagged = rewrite_info_tag(joined->bytes, *joined_frames, frames); !tagged) return Failure{tagged.error()};
  return std::optional(std::move(joined->bytes));
}

Result<std::vector<std::uint8_t>> encode_whole(const std::vector<std::int16_t>& pcm, int channels, long rate,
                                               FrameCounter& counter) {
  auto lame = open_encoder(channels, rate, true);
  if (!lame) return Failure{lame.error()};
  return encode_piece(lame->get(), pcm, channels, [&] {
    counter.count();
    counter.report();
  });
}

Status check_channels(int channels) {
  if (channels != 1 && channels != 2) return Failure{"An MP3 has 1 or 2 channels"};
  return Status::success();
}

std::uint64_t mp3_frames_of(std::size_t samples, int channels) {
  const std::size_t frames = samples / static_cast<std::size_t>(channels);
  return (frames + kMp3FrameSamples - 1) / kMp3FrameSamples;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_mp3_in_one_piece(const std::vector<std::int16_t>& interleaved, int channels,
                                                          long rate, const FrameProgress& progress) {
  if (auto checked = check_channels(channels); !checked) return Failure{checked.error()};
  FrameCounter counter(mp3_frames_of(interleaved.size(), channels), progress);
  auto out = encode_whole(interleaved, channels, rate, counter);
  if (out) counter.finish();
  return out;
}

Result<std::vector<std::uint8_t>> encode_mp3(const std::vector<std::int16_t>& interleaved, int channels, long rate,
                                             const FrameProgress& progress) {
  if (auto checked = check_channels(channels); !checked) return Failure{checked.error()};
  if (!splittable(interleaved.size() / static_cast<std::size_t>(channels), rate))
    return encode_mp3_in_one_piece(interleaved, channels, rate, progress);
  FrameCounter counter(mp3_frames_of(interleaved.size(), channels), progress);
  auto joined = encode_halves(interleaved, channels, rate, counter);
  if (!joined) return Failure{joined.error()};
  // Halves that would not join: one encoder does it again, its progress held where the halves left it.
  auto out = *joined ? std::move(**joined) : encode_whole(interleaved, channels, rate, counter);
  if (out) counter.finish();
  return out;
}

}  // namespace hushwave::cover
