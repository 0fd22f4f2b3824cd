#pragma once

#include <cstdint>
#include <optional>

#include "platform/main_window.h"

namespace hushwave::shell {

// The tray icon's rectangle as a click reports it: position and size each in logical units
// (scaled by the window's scale factor) or physical pixels.
struct TrayRect {
  double x = 0;
  double y = 0;
  bool logical_position = false;
  double width = 0;
  double height = 0;
  bool logical_size = false;
};

// A physical coordinate from any double: clamped to the 32-bit range, NaN as 0.
std::int32_t to_coordinate(double value);

// Where the panel's top-left goes so that it hangs centred under the icon, its top on the icon's
// bottom edge. `scale` defaults to 1 and `outer_width` (physical) to 360 when unknown. No screen
// edge is considered.
platform::PhysicalPoint position_under_tray(const TrayRect& tray, std::optional<double> scale,
                                            std::optional<double> outer_width);

}  // namespace hushwave::shell
