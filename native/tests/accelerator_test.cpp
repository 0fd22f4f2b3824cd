/*
 * Checks how accelerator text becomes a KeyCombo, with one table of accepted texts and one of
 * refused texts.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

using hushwave::platform::KeyCombo;
using hushwave::shell::parse_accelerator;

TEST(Accelerator, ParsesTheAppsCombinations) {
  struct Case {
    const char* text;
    KeyCombo expected;
  };
  // Modifiers that a row leaves out keep KeyCombo's defaults. Case does not matter in
  // "ctrl+alt+f5", and both "=" and "Plus" map to "equal", the latter without adding shift.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+L", {.ctrl = true, .shift = true, .key = "l"}},
      {"CommandOrControl+Shift+Space", {.ctrl = true, .shift = true, .key = "space"}},
      {"CommandOrControl+Shift+]", {.ctrl = true, .shift = true, .key = "bracketright"}},
      {"CommandOrControl+Shift+[", {.ctrl = true, .shift = true, .key = "bracketleft"}},
      {"CommandOrControl+Shift+=", {.ctrl = true, .shift = true, .key = "equal"}},
      {"CommandOrControl+Shift+-", {.ctrl = true, .shift = true, .key = "minus"}},
      {"CommandOrControl+Shift+M", {.ctrl = true, .shift = true, .key = "m"}},
      {"ctrl+alt+f5", {.ctrl = true, .alt = true, .key = "F5"}},
      {"Super+1", {.super = true, .key = "1"}},
      {"Option+ArrowUp", {.alt = true, .key = "Up"}},
      {"Ctrl+Plus", {.ctrl = true, .key = "equal"}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // Stops the test on a refusal, since the comparison below dereferences the result.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(Accelerator, RefusesWhatNamesNoSingleKey) {
  // Covers empty text, a missing key, unknown names, function keys just outside the range at F0
  // and F25, and a modifier placed after the key.
  const char* cases[] = {"", "Ctrl+", "Ctrl+Shift", "Hyper+L", "Ctrl+Shift+Foo", "Ctrl+F25", "Ctrl+F0", "L+Ctrl"};
  for (const char* text : cases) {
    auto parsed = parse_accelerator(text);
    EXPECT_FALSE(parsed.ok()) << text;
  }
}
