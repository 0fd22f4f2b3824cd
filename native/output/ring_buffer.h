#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>

namespace hushwave::output {

// Pushes arrive as the output tap's blocks of this many frames.
inline constexpr std::size_t kPushBlockFrames = 2048;

// Where the standing fill should settle. The consumer only ever falls behind (a late block
// plays silence and shifts everything after it), so without a bound the fill keeps whatever a
// start-up burst or a stall left. Fills are measured right after a push.
struct FillBound {
  std::size_t high_water = 0;  // 0: no bound
  std::size_t target = 0;
  // Consecutive pushes whose fill stays above `high_water` before the excess goes.
  unsigned pushes = 0;

  // One block plus a margin of the output stream's own target latency (20 ms); a fill that
  // stays more than a second margin above that is trimmed back to it.
  static FillBound for_rate(std::uint32_t sample_rate);
};

// Interleaved stereo frames on their way to the output stream: a ring of fixed size, allocated
// once, that the stream's data callback reads without a lock or an allocation. Bounded: a push
// that overfills it drops the oldest frames. One consumer (the data callback); pushes from
// several threads are serialised among themselves, never against the consumer.
class OutputRingBuffer {
 public:
  explicit OutputRingBuffer(std::uint32_t sample_rate, FillBound bound = {});
  OutputRingBuffer(const OutputRingBuffer&) = delete;
  OutputRingBuffer& operator=(const OutputRingBuffer&) = delete;

  // max(4096, rate / 4) frames: about 250 ms at common rates.
  static std::size_t capacity_for(std::uint32_t sample_rate);
  std::size_t capacity() const { return capacity_; }

  // Appends whole frames (a trailing odd sample is ignored); what would then be queued beyond
  // the capacity is dropped from the oldest end and counted. Under a bound, a fill that stayed
  // above its high-water mark loses its oldest excess too, counted the same way.
  void push(std::span<const float> interleaved);
  // The consumer's call: takes the oldest frame; false (and one underrun counted) when none is
  // queued.
  bool pop_frame(float& left, float& right);

  // Readable from any thread.
  std::size_t buffered_frames() const;
  std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // Frames to drop from the front after a push that leaves `fill` queued. Producer lock held.
  std::size_t excess_after(std::size_t fill);

  const std::size_t capacity_;
  const FillBound bound_;
  // A frame's two floats in one word, so the consumer never sees half of a frame.
  std::unique_ptr<std::atomic<std::uint64_t>[]> frames_;
  // Frame counts since creation; a frame at position p lives in frames_[p % capacity_]. Only
  // push moves `written_`. The consumer moves `read_` past what it took; push moves it past what
  // it drops, so a compare-exchange tells the consumer that the frame it copied was overwritten.
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::mutex producer_;
  // Producer side only: the current run of pushes above the high-water mark and its lowest fill.
  unsigned above_ = 0;
  std::size_t lowest_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace hushwave::output
