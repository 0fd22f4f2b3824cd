#pragma once

#include <compare>
#include <functional>
#include <string>

#include "base/result.h"

namespace hushwave::platform {

// A key with its modifiers. `key` is the key's X keysym name ("l", "space", "bracketright").
struct KeyCombo {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string key;
  auto operator<=>(const KeyCombo&) const = default;
};

// System-wide key combinations. Main thread only; `on_press` runs there, once per key press.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Empty when this desktop lets the app grab keys; else why not.
  virtual std::string unavailable_reason() const = 0;
  // Fails when the combination is taken by another application or has no key on this keyboard.
  virtual Status grab(const KeyCombo& combo, std::function<void()> on_press) = 0;
  virtual void release(const KeyCombo& combo) = 0;
};

}  // namespace hushwave::platform
