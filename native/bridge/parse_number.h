#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace hushwave::bridge {

// The number that is all of `text` ("12", "-3", "0.7"); nullopt for an empty text, any other
// character, or a value `Number` cannot hold.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace hushwave::bridge
