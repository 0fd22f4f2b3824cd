#pragma once

#include <cstddef>
#include <string>

namespace hushwave::capture {

// Sample-channel blocks: a JSON array of interleaved stereo numbers, each the shortest decimal
// that reads back to the same 32-bit float, `null` for a non-finite sample. `out` is replaced.
void encode_interleaved(const float* samples, std::size_t count, std::string& out);
void encode_mono_as_stereo(const float* samples, std::size_t count, std::string& out);
void encode_planar(const float* left, const float* right, std::size_t frames, std::string& out);

}  // namespace hushwave::capture
