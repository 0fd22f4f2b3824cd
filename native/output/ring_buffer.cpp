#include "output/ring_buffer.h"

#include <algorithm>
#include <bit>

namespace hushwave::output {
namespace {

std::uint64_t pack(float left, float right) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(left)} | std::uint64_t{std::bit_cast<std::uint32_t>(right)} << 32;
}

}  // namespace

FillBound FillBound::for_rate(std::uint32_t sample_rate) {
  const std::size_t margin = sample_rate / 50;
  return {kPushBlockFrames + 2 * margin, kPushBlockFrames + margin, 4};
}

OutputRingBuffer::OutputRingBuffer(std::uint32_t sample_rate, FillBound bound)
    : capacity_(capacity_for(sample_rate)),
      bound_(bound),
      frames_(std::make_unique<std::atomic<std::uint64_t>[]>(capacity_)) {}

std::size_t OutputRingBuffer::capacity_for(std::uint32_t sample_rate) {
  return std::max<std::size_t>(4096, sample_rate / 4);
}

std::size_t OutputRingBuffer::excess_after(std::size_t fill) {
  if (bound_.high_water == 0 || bound_.pushes == 0) return 0;
  if (fill <= bound_.high_water) {
    above_ = 0;
    lowest_ = std::numeric_limits<std::size_t>::max();
    return 0;
  }
  lowest_ = std::min(lowest_, fill);
  if (++above_ < bound_.pushes) return 0;
  // Only what stayed queued through the whole run is surplus; the rest still absorbs jitter.
  const std::size_t excess = lowest_ - std::min(lowest_, bound_.target);
  above_ = 0;
  lowest_ = std::numeric_limits<std::size_t>::max();
  return excess;
}

void OutputRingBuffer::push(std::span<const float> interleaved) {
  std::lock_guard lock(producer_);
  std::size_t count = interleaved.size() / 2;
  if (count == 0) return;
  // Frames older than the newest `capacity_` of this push would be dropped at once: never written.
  if (count > capacity_) {
    dropped_.fetch_add(count - capacity_, std::memory_order_relaxed);
    interleaved = interleaved.subspan(2 * (count - capacity_));
    count = capacity_;
  }
  const std::uint64_t start = written_.load(std::memory_order_relaxed);
  const std::uint64_t end = start + count;
  std::uint64_t read = read_.load(std::memory_order_acquire);
  // The oldest position kept: the slots about to be written must hold nothing the consumer may
  // still take, and the bound's excess goes. Positions, not counts, so frames the consumer takes
  // meanwhile are never dropped twice.
  const std::uint64_t fill = std::min<std::uint64_t>(end - read, capacity_);
  const std::uint64_t keep_from = end - fill + excess_after(static_cast<std::size_t>(fill));
  while (keep_from > read) {
    if (read_.compare_exchange_weak(read, keep_from, std::memory_order_acq_rel, std::memory_order_acquire)) {
      dropped_.fetch_add(keep_from - read, std::memory_order_relaxed);
      break;
    }
  }
  for (std::uint64_t p = start; p < end; ++p) {
    const auto i = static_cast<std::size_t>(p - start);
    frames_[p % capacity_].store(pack(interleaved[2 * i], interleaved[2 * i + 1]), std::memory_order_relaxed);
  }
  written_.store(end, std::memory_order_release);
}

bool OutputRingBuffer::pop_frame(float& left, float& right) {
  std::uint64_t read = read_.load(std::memory_order_acquire);
  for (;;) {
    if (read >= written_.load(std::memory_order_acquire)) {
      underruns_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    const std::uint64_t frame = frames_[read % capacity_].load(std::memory_order_relaxed);
    // Fails only when a push dropped this frame meanwhile; `read` then holds the new oldest.
    if (read_.compare_exchange_weak(read, read + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      left = std::bit_cast<float>(static_cast<std::uint32_t>(frame));
      right = std::bit_cast<float>(static_cast<std::uint32_t>(frame >> 32));
      return true;
    }
  }
}

std::size_t OutputRingBuffer::buffered_frames() const {
  const std::uint64_t read = read_.load(std::memory_order_acquire);
  const std::uint64_t written = written_.load(std::memory_order_acquire);
  return written > read ? static_cast<std::size_t>(written - read) : 0;
}

}  // namespace hushwave::output
