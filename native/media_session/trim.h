#pragma once

#include <string_view>

namespace hushwave::media_session {

// ASCII white space only: titles and adapter output keep any other spacing they carry.
inline std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace hushwave::media_session
