/*
 * Works out the panel's physical top-left corner from the tray icon's rectangle, in doubles up to
 * a final clamped conversion.
 */
#include "shell/panel_placement.h"

#include <cmath>
#include <limits>

namespace hushwave::shell {

std::int32_t to_coordinate(double value) {
  // Casting NaN or an out-of-range double to an integer is undefined, so these cases return before
  // the cast, which cuts fractions toward zero.
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
  if (value >= highest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

platform::PhysicalPoint position_under_tray(const TrayRect& tray, std::optional<double> scale,
                                            std::optional<double> outer_width) {
  const double factor = scale.value_or(1.0);
  const double left = tray.logical_position ? tray.x * factor : tray.x;
  const double top = tray.logical_position ? tray.y * factor : tray.y;
  const double width = tray.logical_size ? tray.width * factor : tray.width;
  const double height = tray.logical_size ? tray.height * factor : tray.height;
  const double half = outer_width ? *outer_width / 2.0 : 180.0;
  // A logical icon at (1000, 0), 24 by 24, with scale 2 and a 720-pixel panel gives x = 2000 + 24
  // - 360 = 1664 and y = 48.
  return {to_coordinate(left + width * 0.5 - half), to_coordinate(top + height)};
}

}  // namespace hushwave::shell
