// Cost of turning one capture block into Sample-channel JSON, against a plain copy of the same
// floats measured in the same run, and what that costs of one core at 48 kHz.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "capture/sample_block.h"

namespace {

template <typename F>
double ns_per_call(F f, int calls) {
  for (int i = 0; i < calls / 10; ++i) f();  // warm-up
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / calls;
}

}  // namespace

int main() {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::printf("%-8s %14s %14s %8s %14s\n", "frames", "json ns/block", "memcpy ns/blk", "ratio", "core @48kHz");
  for (std::size_t frames : {128, 480, 512, 1024}) {
    // Music-like: a sine plus noise, so numbers have full shortest forms.
    std::vector<float> block(frames * 2);
    for (std::size_t i = 0; i < block.size(); ++i) {
      block[i] = 0.5f * std::sin(float(i / 2) * 0.0576f) + noise(random);
    }
    std::vector<float> copy(block.size());
    std::string text;
    const int calls = static_cast<int>(2'000'000 / frames);
    double json = ns_per_call([&] { hushwave::capture::encode_interleaved(block.data(), block.size(), text); }, calls);
    volatile float sink = 0;
    double memcpy_ns = ns_per_call(
        [&] {
          std::memcpy(copy.data(), block.data(), block.size() * sizeof(float));
          sink = sink + copy[frames];
        },
        calls * 20);
    double blocks_per_second = 48000.0 / double(frames);
    double core = json * blocks_per_second / 1e9 * 100.0;
    std::printf("%-8zu %14.0f %14.1f %7.0fx %13.3f%%\n", frames, json, memcpy_ns, json / memcpy_ns, core);
  }
  std::printf("target: under 5%% of one core at 48 kHz\n");
  return 0;
}
