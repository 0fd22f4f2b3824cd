#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace hushwave::output {

// Interleaved stereo frames waiting for the output stream. Bounded: the oldest audio is dropped.
struct OutputRingBuffer {
  explicit OutputRingBuffer(std::uint32_t sample_rate) : capacity(capacity_for(sample_rate)) {}

  // max(4096, rate / 4) frames: about 250 ms at common rates.
  static std::size_t capacity_for(std::uint32_t sample_rate);

  // Appends whole frames (a trailing odd sample is ignored), then drops the oldest overflow.
  void push(std::span<const float> interleaved);
  // Takes one frame; false (and one underrun counted) when less than a frame is queued.
  bool pop_frame(float& left, float& right);
  std::size_t buffered_frames() const { return samples.size() / 2; }

  std::deque<float> samples;
  std::size_t capacity;
  std::uint64_t underruns = 0;
  std::uint64_t dropped = 0;
  std::mutex mutex;
};

}  // namespace hushwave::output
