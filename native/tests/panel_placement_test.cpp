/*
 * Checks where the panel lands for a given tray icon. A logical position or size is first
 * multiplied by the scale; then half the panel's width is taken from the icon's centre for x, and
 * y is the icon's lower edge. The width is in physical pixels already and is not scaled.
 */
#include "shell/panel_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using hushwave::platform::PhysicalPoint;
using hushwave::shell::position_under_tray;
using hushwave::shell::TrayRect;

namespace {

constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
const double kNaN = std::nan("");

}  // namespace

TEST(PanelPlacement, HangsCentredUnderTheIcon) {
  struct Case {
    const char* name;
    TrayRect tray;
    std::optional<double> scale;
    std::optional<double> outer_width;
    PhysicalPoint expected;
  };
  // The third row gives x = 320 * 2 + 2 / 2 - 700 / 2 = 291 and y = 5 * 2 + 2 = 12. The cut goes
  // toward zero, not down: 0.5 - 175 = -174.5 becomes -174.
  const Case cases[] = {
      {"physical click point", {640, 10, false, 1, 1, false}, 1.0, 350, {465, 11}},
      {"physical rect ignores the scale", {640, 10, false, 20, 24, false}, 2.0, 700, {300, 34}},
      {"logical position is scaled", {320, 5, true, 2, 2, false}, 2.0, 700, {291, 12}},
      {"logical size is scaled", {640, 10, false, 10, 12, true}, 2.0, 700, {300, 34}},
      {"unknown scale counts as 1", {320, 5, true, 20, 20, true}, std::nullopt, 350, {155, 25}},
      {"unknown width gives a half of 180", {640, 10, false, 1, 1, false}, 1.0, std::nullopt, {460, 11}},
      {"a fraction is cut toward zero", {0, 0, false, 1, 1, false}, 1.0, 350, {-174, 1}},
      {"NaN position becomes 0", {kNaN, kNaN, false, 1, 1, false}, 1.0, 350, {0, 0}},
      {"NaN scale becomes 0", {10, 10, true, 1, 1, false}, kNaN, 350, {0, 0}},
      {"far right clamps", {1e12, 1e12, false, 1, 1, false}, 1.0, 350, {kMax, kMax}},
      {"far left clamps", {-1e12, -1e12, false, 1, 1, false}, 1.0, 350, {kMin, kMin}},
      {"infinite clamps", {INFINITY, -INFINITY, false, 1, 1, false}, 1.0, 350, {kMax, kMin}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(position_under_tray(c.tray, c.scale, c.outer_width), c.expected) << c.name;
  }
}
