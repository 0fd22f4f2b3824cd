// The cover export's MP3 encoding of three minutes and 38 s of stereo at 44.1 kHz (a 3-minute
// song slowed by the Classic style): one encoder against two halves on two cores, same run.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "cover/mp3_encoder.h"

namespace {

constexpr long kRate = 44100;
constexpr double kSeconds = 218;

// Runs f once with no warm-up, so the time includes whatever the first call sets up.
template <typename F>
double seconds_of(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const auto frames = static_cast<std::size_t>(kSeconds * kRate);
  std::vector<std::int16_t> pcm(frames * 2);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    for (std::size_t c = 0; c < 2; ++c) {
      // A fixed seed gives the same noise on every run; the unsigned arithmetic wraps by
      // definition.
      seed = seed * 1664525u + 1013904223u;
      // The second tone is one radian apart between the channels, so left and right differ. The
      // top 24 bits of the seed become noise of -0.01 to 0.01, and the sum stays within 0.36,
      // about 11800 of the 32767 that fit.
      const double x = 0.2 * std::sin(2 * std::numbers::pi * 220 * t) +
                       0.15 * std::sin(2 * std::numbers::pi * 277.2 * t + static_cast<double>(c)) +
                       0.02 * (static_cast<double>(seed >> 8) / (1 << 24) - 0.5);
      pcm[2 * i + c] = static_cast<std::int16_t>(std::lround(x * 32767));
    }
  }
  std::size_t bytes_one = 0, bytes_two = 0;
  const double one = seconds_of([&] {
    auto mp3 = hushwave::cover::encode_mp3_in_one_piece(pcm, 2, kRate, nullptr);
    // A failed encoding leaves the size at 0, which turns the exit code into 1 at the end.
    if (mp3) bytes_one = mp3->size();
  });
  const double two = seconds_of([&] {
    auto mp3 = hushwave::cover::encode_mp3(pcm, 2, kRate, nullptr);
    if (mp3) bytes_two = mp3->size();
  });
  std::printf("MP3 (LAME, 192 kbit/s) of %.0f s stereo at 44.1 kHz:\n", kSeconds);
  std::printf("  one encoder:       %6.0f ms = %5.1fx real time (%zu bytes)\n", one * 1000, kSeconds / one, bytes_one);
  std::printf("  two halves joined: %6.0f ms = %5.1fx real time (%zu bytes)\n", two * 1000, kSeconds / two, bytes_two);
  std::printf("  speed-up:          %.2fx\n", one / two);
  return bytes_one > 0 && bytes_two > 0 ? 0 : 1;
}
