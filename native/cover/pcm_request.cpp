/*
 * Checks the query strings and raw bodies of the cover jobs and turns them into typed requests and
 * sample vectors. Both query parsers run the same small steps, stop at the first failure and pass
 * its text on, so a request that comes back holds only values within the accepted ranges. Both
 * body decoders first require whole frames, then convert sample by sample. Encoding goes the other
 * way, from floats to bytes, and has no failure path.
 */
#include "cover/pcm_request.h"

#include <cmath>

#include "bridge/binary_routes.h"
#include "bridge/float32_le.h"
#include "bridge/parse_number.h"

namespace hushwave::cover {
namespace {

constexpr std::size_t kMaxJobLength = 128;

// The failure quotes both the key and the raw text, so the reader sees which value was refused.
template <typename T>
Result<T> number(std::string_view query, std::string_view key) {
  const std::string text = bridge::query_value(query, key);
  const auto value = bridge::parse_number<T>(text);
  if (!value) return Failure{"The cover job's " + std::string(key) + " is not a number: \"" + text + "\""};
  return *value;
}

Result<long> rate_of(std::string_view query) {
  auto rate = number<long>(query, "rate");
  if (!rate) return rate;
  // Both limits are themselves accepted: 8000 passes, 7999 does not.
  if (*rate < kMinRate || *rate > kMaxRate)
    return Failure{"A sample rate of " + std::to_string(*rate) + " Hz is outside 8000 to 192000 Hz."};
  return rate;
}

Result<std::string> job_of(std::string_view query) {
  std::string job = bridge::query_value(query, "job");
  if (job.empty() || job.size() > kMaxJobLength)
    return Failure{"The cover job needs a name of 1 to " + std::to_string(kMaxJobLength) + " characters."};
  return job;
}

// One frame takes sample_bytes × channels bytes, so 16-bit stereo needs a multiple of 4: a body of
// 10 bytes leaves 2 over and fails. `channels` must not be zero, as it is part of the divisor.
Status check_whole_frames(const std::vector<std::uint8_t>& body, int channels, std::size_t sample_bytes) {
  // Zero is a multiple of every frame size, so an empty body would pass the check below.
  if (body.empty()) return Failure{"The cover job got no samples."};
  if (body.size() % (sample_bytes * static_cast<std::size_t>(channels)) != 0) {
    return Failure{"A body of " + std::to_string(body.size()) + " bytes is not whole frames of " +
                   std::to_string(channels) + " " + std::to_string(8 * sample_bytes) + "-bit samples."};
  }
  return Status::success();
}

}  // namespace

Result<Mp3Request> parse_mp3_query(std::string_view query) {
  auto rate = rate_of(query);
  // The error is wrapped anew because a Result<long> is not a Result<Mp3Request>.
  if (!rate) return Failure{rate.error()};
  auto channels = number<int>(query, "channels");
  if (!channels) return Failure{channels.error()};
  if (*channels != 1 && *channels != 2) return Failure{"An MP3 has 1 or 2 channels, not " + std::to_string(*channels)};
  auto job = job_of(query);
  if (!job) return Failure{job.error()};
  return Mp3Request{*rate, *channels, std::move(job).value()};
}

Result<StretchRequest> parse_stretch_query(std::string_view query) {
  auto rate = rate_of(query);
  if (!rate) return Failure{rate.error()};
  auto tempo = number<double>(query, "tempo");
  if (!tempo) return Failure{tempo.error()};
  // NaN makes both comparisons false, so only the isfinite test stops it. Exactly 0.25 is refused
  // and exactly 4 is accepted.
  if (!std::isfinite(*tempo) || *tempo <= 0.25 || *tempo > 4.0)
    return Failure{"A tempo of " + bridge::query_value(query, "tempo") + " is outside 0.25 (excluded) to 4."};
  auto job = job_of(query);
  if (!job) return Failure{job.error()};
  return StretchRequest{*rate, *tempo, std::move(job).value()};
}

Result<std::vector<float>> pcm_from_body(const std::vector<std::uint8_t>& body, int channels) {
  if (auto whole = check_whole_frames(body, channels, sizeof(float)); !whole) return Failure{whole.error()};
  // The frame check has passed, so this division has no remainder and the loop reads up to the
  // last byte, not past it.
  std::vector<float> samples(body.size() / sizeof(float));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = bridge::float32_le(&body[i * sizeof(float)]);
    // A non-finite sample would poison the encoder's or the stretch's state: it counts as silence.
    samples[i] = std::isfinite(x) ? x : 0.0f;
  }
  return samples;
}

Result<std::vector<std::int16_t>> pcm16_from_body(const std::vector<std::uint8_t>& body, int channels) {
  if (auto whole = check_whole_frames(body, channels, sizeof(std::int16_t)); !whole) return Failure{whole.error()};
  std::vector<std::int16_t> samples(body.size() / sizeof(std::int16_t));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The low byte comes first: the bytes 34 12 (hex) give 0x1234. Going through uint16_t keeps
    // just the 16 bits before the sign is read.
    const auto bits = static_cast<std::uint16_t>(body[2 * i] | (body[2 * i + 1] << 8));
    // Bit patterns from 0x8000 up become negative: FF FF gives -1.
    samples[i] = static_cast<std::int16_t>(bits);
  }
  return samples;
}

// Writes four bytes per sample in the layout pcm_from_body reads. Non-finite values are not
// replaced here, and an empty vector gives an empty body.
std::vector<std::uint8_t> body_from_pcm(const std::vector<float>& samples) {
  std::vector<std::uint8_t> body(samples.size() * sizeof(float));
  for (std::size_t i = 0; i < samples.size(); ++i) bridge::put_float32_le(samples[i], &body[i * sizeof(float)]);
  return body;
}

}  // namespace hushwave::cover
