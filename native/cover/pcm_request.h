#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace hushwave::cover {

// 512 MiB of float PCM: 23 minutes of 48 kHz stereo, so a 10-minute file slowed to half speed
// still fits with room to spare, while a decoded 100 MB MP3 of two hours does not.
inline constexpr std::size_t kMaxPcmBytes = std::size_t{512} * 1024 * 1024;
inline constexpr long kMinRate = 8000;
inline constexpr long kMaxRate = 192000;

struct Mp3Request {
  long rate;
  int channels;
  std::string job;
};

struct StretchRequest {
  long rate;
  double tempo;
  std::string job;
};

// The query of `cover/mp3` ("rate=44100&channels=2&job=x") and of `cover/stretch`
// ("rate=44100&tempo=0.7&job=x"), checked; a Failure is the text the page shows.
Result<Mp3Request> parse_mp3_query(std::string_view query);
Result<StretchRequest> parse_stretch_query(std::string_view query);

// The body's little-endian 32-bit floats, as whole frames of `channels`.
Result<std::vector<float>> pcm_from_body(const std::vector<std::uint8_t>& body, int channels);
// The body's little-endian 16-bit samples, as whole frames of `channels`.
Result<std::vector<std::int16_t>> pcm16_from_body(const std::vector<std::uint8_t>& body, int channels);
std::vector<std::uint8_t> body_from_pcm(const std::vector<float>& samples);

}  // namespace hushwave::cover
