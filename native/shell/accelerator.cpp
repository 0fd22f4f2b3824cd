/*
 * Turns shortcut text such as "Ctrl+Shift+K" into a key combination. The text is split at plus
 * signs; all parts but the last must be modifiers, and the last is translated into a keysym name.
 * Case doesn't matter, and the first part that isn't recognised ends the parse with an error
 * quoting it.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace hushwave::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The character is taken as unsigned because `tolower` is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Accelerator key names (lower case) and the keysym names of their keys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kNamedKeys{{
    {"space", "space"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"]", "bracketright"},
    {"[", "bracketleft"},
    {"=", "equal"},
    {"-", "minus"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"`", "grave"},
    {"\\", "backslash"},
    {"plus", "equal"},
    {"minus", "minus"},
    {"equal", "equal"},
    {"comma", "comma"},
}};

// Tries single letters and digits first, then the table, then function keys. Letters come back in
// lower case, so "K" and "k" name the same key and Shift has to be spelled out.
Result<std::string> key_name(std::string_view part) {
  if (part.size() == 1 && std::isalpha(static_cast<unsigned char>(part[0])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(part[0]))));
  if (part.size() == 1 && std::isdigit(static_cast<unsigned char>(part[0]))) return std::string(part);
  const std::string name = lower(part);
  // Several spellings may share a key: "esc" and "escape" both give "Escape".
  for (const auto& [accelerator, keysym] : kNamedKeys) {
    if (name == accelerator) return std::string(keysym);
  }
  // At most two characters follow the "f", so `stoi` can't overflow. "f12" gives "F12", while "f0"
  // and "f25" fall through to the error. A lone "f" was already taken as a letter.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    const std::string digits = name.substr(1);
    if (std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
      int number = std::stoi(digits);
      if (number >= 1 && number <= 24) return "F" + digits;
    }
  }
  return fail("Unknown key \"" + std::string(part) + "\"");
}

}  // namespace

Result<platform::KeyCombo> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes the end of the text, so "Ctrl+" yields "Ctrl" and an empty last part, which
  // is reported below as naming no key. Stopping earlier would take "Ctrl" for the key.
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == start && plus + 1 == text.size()) plus = std::string_view::npos;  // a trailing "+" key
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (parts.empty() || parts.back().empty()) return fail("The shortcut " + quoted + " names no key");
  platform::KeyCombo combo;
  // Stops before the last part, which is the key. A repeated modifier just sets its flag again,
  // while an empty part, as in "Ctrl++K", is an unknown modifier.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string modifier = lower(parts[i]);
    // The Command spellings mean Ctrl here; "super" and "meta" set a flag of their own.
    if (modifier == "cmdorctrl" || modifier == "commandorcontrol" || modifier == "ctrl" || modifier == "control" ||
        modifier == "cmd" || modifier == "command") {
      combo.ctrl = true;
    } else if (modifier == "shift") {
      combo.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      combo.alt = true;
    } else if (modifier == "super" || modifier == "meta") {
      combo.super = true;
    } else {
      return fail("The shortcut " + quoted + " has an unknown modifier \"" + std::string(parts[i]) + "\"");
    }
  }
  auto key = key_name(parts.back());
  // Puts the whole shortcut before the key's own error: The shortcut "Ctrl+Foo": Unknown key
  // "Foo".
  if (!key) return fail("The shortcut " + quoted + ": " + key.error());
  combo.key = *key;
  return combo;
}

}  // namespace hushwave::shell
