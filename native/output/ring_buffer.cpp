#include "output/ring_buffer.h"

#include <algorithm>

namespace hushwave::output {

std::size_t OutputRingBuffer::capacity_for(std::uint32_t sample_rate) {
  return std::max<std::size_t>(4096, sample_rate / 4);
}

void OutputRingBuffer::push(std::span<const float> interleaved) {
  auto even = interleaved.size() & ~std::size_t{1};
  samples.insert(samples.end(), interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(even));
  auto frames = buffered_frames();
  if (frames > capacity) {
    auto excess = frames - capacity;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(excess * 2));
    dropped += excess;
  }
}

bool OutputRingBuffer::pop_frame(float& left, float& right) {
  if (samples.size() < 2) {
    ++underruns;
    if (!samples.empty()) samples.pop_front();
    return false;
  }
  left = samples[0];
  right = samples[1];
  samples.pop_front();
  samples.pop_front();
  return true;
}

}  // namespace hushwave::output
