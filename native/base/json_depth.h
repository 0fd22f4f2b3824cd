#pragma once

#include <cstddef>
#include <string_view>

namespace hushwave {

// Whether JSON text nests arrays and objects deeper than `limit`, judged from the text alone so
// that hostile input is refused before a parser, a destructor or a dump recurses into it.
// Brackets inside strings (escaped quotes included) do not count.
inline bool json_nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace hushwave
