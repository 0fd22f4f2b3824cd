/*
 * Decodes a whole MP3 from memory into interleaved float samples for tests, through libmpg123's
 * feed interface. Failures are reported in the error text and not thrown, so a caller checks that
 * before trusting the samples.
 */
#pragma once

#include <mpg123.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hushwave::testing {

struct DecodedSound {
  long rate = 0;
  int channels = 0;
  std::vector<float> samples;
  // Empty when libmpg123 read the whole stream as 32-bit floats.
  std::string error;
  // 2304 samples in stereo are 1152 frames; before a format is known the channel count is 0 and
  // must not be divided by.
  std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// The whole MP3 decoded to float with libmpg123, which reads LAME's Info tag (gapless).
inline DecodedSound decode_mp3(const std::vector<std::uint8_t>& mp3) {
  DecodedSound out;
  // Initialised once per process; a failure is remembered and reported on every call.
  static const int init = mpg123_init();
  if (init != MPG123_OK) {
    out.error = mpg123_plain_strerror(init);
    return out;
  }
  int error = 0;
  std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error), &mpg123_delete);
  if (!handle) {
    out.error = mpg123_plain_strerror(error);
    return out;
  }
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0);
  if (mpg123_open_feed(handle.get()) != MPG123_OK) {
    out.error = mpg123_strerror(handle.get());
    return out;
  }
  std::vector<unsigned char> buffer(1 << 16);
  int code = mpg123_feed(handle.get(), mp3.data(), mp3.size());
  while (code != MPG123_ERR) {
    size_t got = 0;
    code = mpg123_read(handle.get(), buffer.data(), buffer.size(), &got);
    // The format is announced before the first samples, so the loop goes on reading.
    if (code == MPG123_NEW_FORMAT) {
      int encoding = 0;
      mpg123_getformat(handle.get(), &out.rate, &out.channels, &encoding);
      if (encoding != MPG123_ENC_FLOAT_32) out.error = "not decoded as 32-bit floats";
    }
    const auto* floats = reinterpret_cast<const float*>(buffer.data());
    out.samples.insert(out.samples.end(), floats, floats + got / sizeof(float));
    // The whole input was fed at once, so a request for more means the end.
    if (code == MPG123_NEED_MORE || code == MPG123_DONE) break;
  }
  if (code == MPG123_ERR) out.error = mpg123_strerror(handle.get());
  return out;
}

}  // namespace hushwave::testing
