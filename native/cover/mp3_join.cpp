/*
 * Splices two encodings by parsing both into frames and trying each candidate border in turn; the
 * first that fits gets the head's bytes up to it, the end of their main data overwritten from the
 * tail, and then the tail's remaining frames.
 */
#include "cover/mp3_join.h"

#include <span>

#include "cover/mp3_frames.h"

namespace hushwave::cover {

std::optional<JoinedMp3> join_mp3(const std::vector<std::uint8_t>& head, const std::vector<std::uint8_t>& tail,
                                  std::size_t tail_first, std::size_t from, std::size_t to) {
  const auto head_frames = mpeg1_frames(std::span(head));
  const auto tail_frames = mpeg1_frames(std::span(tail));
  if (!head_frames || !tail_frames) return std::nullopt;
  // The head's frame 0 is its tag: the sound's frame g is the head's g + 1 and the tail's g - tail_first.
  for (std::size_t g = std::max(from, tail_first + 1); g < to; ++g) {
    // The loop's lower bound keeps t at 1 or more, so frame t - 1 exists. With tail_first = 492, g
    // = 500 gives h = 501 and t = 8.
    const std::size_t h = g + 1, t = g - tail_first;
    if (h >= head_frames->size() || t >= tail_frames->size()) break;
    const Mp3Frame& before_head = (*head_frames)[h - 1];
    const Mp3Frame& before_tail = (*tail_frames)[t - 1];
    if (before_head.channels != before_tail.channels || before_head.block_type[1] != before_tail.block_type[1])
      continue;
    const auto reservoir = static_cast<std::size_t>((*tail_frames)[t].main_data_begin);
    // The head's frame h is dropped, so the bytes it would have drawn on are free. With 300 free,
    // a tail frame needing 200 fits; one needing 350 would overwrite data of earlier head frames.
    if (reservoir > static_cast<std::size_t>((*head_frames)[h].main_data_begin)) continue;
    // Searching from frame 1 leaves the tag frame's bytes alone.
    const auto into = main_data_before(*head_frames, 1, h, reservoir);
    const auto out_of = main_data_before(*tail_frames, 0, t, reservoir);
    if (!into || !out_of) continue;

    std::vector<std::uint8_t> joined(head.begin(),
                                     head.begin() + static_cast<std::ptrdiff_t>((*head_frames)[h].offset));
    for (std::size_t i = 0; i < reservoir; ++i) joined[(*into)[i]] = tail[(*out_of)[i]];
    joined.insert(joined.end(), tail.begin() + static_cast<std::ptrdiff_t>((*tail_frames)[t].offset), tail.end());
    return JoinedMp3{std::move(joined), g};
  }
  return std::nullopt;
}

}  // namespace hushwave::cover
