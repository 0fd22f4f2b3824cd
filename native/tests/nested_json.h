#pragma once

#include <cstddef>
#include <string>

namespace hushwave::testing {

// `levels` arrays (or objects under key "a") inside each other, around a 0.
inline std::string nested_json(std::size_t levels, bool objects) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
  text += "0";
  for (std::size_t i = 0; i < levels; ++i) text += objects ? '}' : ']';
  return text;
}

}  // namespace hushwave::testing
