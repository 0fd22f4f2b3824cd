#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace hushwave::bridge {

// Sample bodies on the binary routes are 32-bit floats, little-endian whatever the host order.
inline float float32_le(const std::uint8_t* bytes) {
  const auto bits = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                    std::uint32_t{bytes[3]} << 24;
  return std::bit_cast<float>(bits);
}

inline void put_float32_le(float value, std::uint8_t* bytes) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(bits >> (8 * k));
}

}  // namespace hushwave::bridge
