#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace hushwave::testing {

// `seconds` of a sine at `hz`, interleaved over `channels`, at half scale.
inline std::vector<float> tone(double hz, long rate, int channels, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * static_cast<double>(rate));
  std::vector<float> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const auto x = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = x;
  }
  return out;
}

// Samples as 16 bits, the way the page converts them (rounded, clamped).
inline std::vector<std::int16_t> pcm16(const std::vector<float>& samples) {
  std::vector<std::int16_t> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = std::clamp(samples[i], -1.0f, 1.0f);
    out[i] = static_cast<std::int16_t>(std::lround(x < 0 ? x * 32768.0f : x * 32767.0f));
  }
  return out;
}

// The frequency of channel 0 over its middle half, from upward zero crossings, so the edges
// (encoder warm-up, stretch settling) do not count.
inline double pitch_of(const std::vector<float>& interleaved, int channels, long rate) {
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  const std::size_t from = frames / 4, to = frames * 3 / 4;
  auto at = [&](std::size_t i) { return interleaved[i * static_cast<std::size_t>(channels)]; };
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (at(i - 1) < 0 && at(i) >= 0) {
      // Where between the two samples the wave crosses zero.
      const double t = static_cast<double>(i - 1) + at(i - 1) / (at(i - 1) - at(i));
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

}  // namespace hushwave::testing
