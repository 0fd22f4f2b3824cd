/*
 * Converts float samples to the device's sample format and writes matching silence. Signed
 * integers go through `scaled`, which scales and saturates; unsigned ones reuse the signed result
 * shifted up by half the range. The byte size from sample_bytes has to agree with the element type
 * convert_samples writes, because the caller advances its output pointer by it. The DSD formats
 * have names and sizes but no conversion, and is_supported excludes them.
 */
#include "output/sample_format.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace hushwave::output {
namespace {

// Saturates, then truncates toward zero. For 8 bits, 0.5 becomes 64, 1.0 scales to 128 and is held
// at 127, and -1.0 gives exactly -128. The limits are tested before the cast because casting an
// out-of-range value is undefined.
template <typename Int>
Int scaled(float x, double scale, Int lo, Int hi) {
  double v = static_cast<double>(x) * scale;
  // Only NaN differs from itself; it becomes silence.
  if (v != v) return 0;
  // For 64 bits `double(hi)` rounds up to 2^63, which is exactly where the cast would overflow.
  if (v >= static_cast<double>(hi)) return hi;
  if (v <= static_cast<double>(lo)) return lo;
  return static_cast<Int>(v);
}

// The 24-bit range, -2^23 to 2^23 - 1, held in a 32-bit integer.
constexpr std::int32_t kI24Min = -8388608;
constexpr std::int32_t kI24Max = 8388607;

std::int8_t to_i8(float x) { return scaled<std::int8_t>(x, 128.0, -128, 127); }
std::int16_t to_i16(float x) { return scaled<std::int16_t>(x, 32768.0, -32768, 32767); }
std::int32_t to_i24(float x) { return scaled<std::int32_t>(x, 8388608.0, kI24Min, kI24Max); }
std::int32_t to_i32(float x) {
  return scaled<std::int32_t>(x, 2147483648.0, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max());
}
std::int64_t to_i64(float x) {
  return scaled<std::int64_t>(x, 9223372036854775808.0, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max());
}

template <typename Out, typename Convert>
void each(const float* in, std::size_t count, void* out, Convert convert) {
  auto* to = static_cast<Out*>(out);
  for (std::size_t i = 0; i < count; ++i) to[i] = convert(in[i]);
}

template <typename Out>
void fill(void* out, std::size_t count, Out value) {
  auto* to = static_cast<Out*>(out);
  for (std::size_t i = 0; i < count; ++i) to[i] = value;
}

}  // namespace

std::string_view format_name(SampleFormat format) {
  // Indexed by the enum's value, so the order here must follow its declaration.
  static constexpr std::string_view kNames[] = {"i8",  "i16", "i24", "i32", "i64",   "u8",     "u16",   "u24",
                                                "u32", "u64", "f32", "f64", "dsdu8", "dsdu16", "dsdu32"};
  return kNames[static_cast<int>(format)];
}

// Relies on the DSD formats coming last in the enum.
bool is_supported(SampleFormat format) { return static_cast<int>(format) < static_cast<int>(SampleFormat::DsdU8); }

std::size_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
    case SampleFormat::U8:
    case SampleFormat::DsdU8:
      return 1;
    case SampleFormat::I16:
    case SampleFormat::U16:
    case SampleFormat::DsdU16:
      return 2;
    case SampleFormat::I64:
    case SampleFormat::U64:
    case SampleFormat::F64:
      return 8;
    default:
      // Includes the 24-bit formats, which occupy a four-byte slot as convert_samples writes them.
      return 4;
  }
}

void convert_samples(const float* in, std::size_t count, SampleFormat format, void* out) {
  switch (format) {
    case SampleFormat::I8:
      return each<std::int8_t>(in, count, out, to_i8);
    case SampleFormat::I16:
      return each<std::int16_t>(in, count, out, to_i16);
    case SampleFormat::I24:
      return each<std::int32_t>(in, count, out, to_i24);
    case SampleFormat::I32:
      return each<std::int32_t>(in, count, out, to_i32);
    case SampleFormat::I64:
      return each<std::int64_t>(in, count, out, to_i64);
    case SampleFormat::U8:
      // The sum is computed as int, so it cannot overflow: -128 becomes 0, 0 becomes 128 and 127
      // becomes 255.
      return each<std::uint8_t>(in, count, out, [](float x) { return std::uint8_t(to_i8(x) + 128); });
    case SampleFormat::U16:
      return each<std::uint16_t>(in, count, out, [](float x) { return std::uint16_t(to_i16(x) + 32768); });
    case SampleFormat::U24:
      return each<std::uint32_t>(in, count, out, [](float x) { return std::uint32_t(to_i24(x) + 8388608); });
    case SampleFormat::U32:
      return each<std::uint32_t>(in, count, out,
                                 [](float x) { return std::uint32_t(to_i32(x)) + (std::uint32_t{1} << 31); });
    case SampleFormat::U64:
      return each<std::uint64_t>(in, count, out,
                                 [](float x) { return std::uint64_t(to_i64(x)) + (std::uint64_t{1} << 63); });
    case SampleFormat::F32:
      // Float output is not clamped; values beyond 1.0 go out as they are.
      return each<float>(in, count, out, [](float x) { return x; });
    case SampleFormat::F64:
      return each<double>(in, count, out, [](float x) { return double(x); });
    default:
      std::memset(out, 0, count * sample_bytes(format));
      return;
  }
}

// Unsigned formats rest at half their range, the value convert_samples gives for 0.0f; zero bytes
// there would be the most negative level. For signed and floating-point formats zero bytes are
// already silence.
void write_silence(SampleFormat format, void* out, std::size_t count) {
  switch (format) {
    case SampleFormat::U8:
      return fill<std::uint8_t>(out, count, 128);
    case SampleFormat::U16:
      return fill<std::uint16_t>(out, count, 32768);
    case SampleFormat::U24:
      return fill<std::uint32_t>(out, count, 8388608);
    case SampleFormat::U32:
      return fill<std::uint32_t>(out, count, std::uint32_t{1} << 31);
    case SampleFormat::U64:
      return fill<std::uint64_t>(out, count, std::uint64_t{1} << 63);
    default:
      std::memset(out, 0, count * sample_bytes(format));
      return;
  }
}

}  // namespace hushwave::output
