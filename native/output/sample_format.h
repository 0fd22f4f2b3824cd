#pragma once

#include <cstddef>
#include <string_view>

#include "platform/audio.h"

namespace hushwave::output {

using platform::audio::SampleFormat;

std::string_view format_name(SampleFormat format);
// DSD formats cannot be fed from PCM.
bool is_supported(SampleFormat format);
// Bytes per sample; 24-bit formats are held in a 4-byte unit.
std::size_t sample_bytes(SampleFormat format);

// Converts nominal −1…1 floats to the format (scaled, clamped, truncated; unsigned offset).
void convert_samples(const float* in, std::size_t count, SampleFormat format, void* out);
void write_silence(SampleFormat format, void* out, std::size_t count);

}  // namespace hushwave::output
