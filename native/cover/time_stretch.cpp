/*
 * Changes the tempo of interleaved stereo by pushing it through SoundTouch block by block and
 * collecting the output after each push. A final flush brings out what the library still holds,
 * and the result is then cut or padded to the length computed from the tempo.
 */
#include "cover/time_stretch.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace hushwave::cover {

// Rounds up so a partial frame still counts: 1000 frames at 0.7 give 1428.57, so 1429. The tempo
// must be above zero.
std::size_t stretched_frames(std::size_t frames, double tempo) {
  return static_cast<std::size_t>(std::ceil(static_cast<double>(frames) / tempo));
}

Result<std::vector<float>> stretch_stereo(const std::vector<float>& stereo, long rate, double tempo,
                                          const BlockProgress& progress) {
  static_assert(sizeof(soundtouch::SAMPLETYPE) == sizeof(float), "SoundTouch must be built for float samples");
  if (stereo.size() % 2 != 0) return Failure{"The time-stretch takes whole stereo frames"};
  const std::size_t frames = stereo.size() / 2;
  const std::size_t wanted = stretched_frames(frames, tempo);

  soundtouch::SoundTouch touch;
  // SoundTouch needs the rate and channel count before the first putSamples.
  touch.setSampleRate(static_cast<unsigned>(rate));
  touch.setChannels(2);
  touch.setTempo(tempo);

  std::vector<float> out;
  out.reserve(wanted * 2 + kStretchBlockFrames * 2);
  std::vector<float> block(kStretchBlockFrames * 2);
  // Empties SoundTouch's output queue. It counts in frames, so each frame received is two floats
  // in `block`.
  auto drain = [&] {
    for (;;) {
      const unsigned got = touch.receiveSamples(block.data(), kStretchBlockFrames);
      if (got == 0) return;
      out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got) * 2);
    }
  };
  // Blocks rounded up: 10000 frames make 3, the last one holding 1808 frames.
  const std::uint64_t total = (frames + kStretchBlockFrames - 1) / kStretchBlockFrames;
  std::uint64_t done = 0;
  for (std::size_t start = 0; start < frames; start += kStretchBlockFrames) {
    const std::size_t n = std::min(kStretchBlockFrames, frames - start);
    touch.putSamples(&stereo[start * 2], static_cast<unsigned>(n));
    drain();
    ++done;
    // With 25 blocks the calls come at 10, 20 and 25. Empty input has no blocks and so makes no
    // call.
    if (progress && (done % kStretchProgressBlocks == 0 || done == total)) progress(done, total);
  }
  touch.flush();
  drain();
  // The flush pads with silence past the end; the length is the tempo's, no more, no less.
  out.resize(wanted * 2, 0.0f);
  return out;
}

}  // namespace hushwave::cover
