#pragma once

#include "platform/tray.h"

namespace hushwave::platform::linux_gtk {

// The tray icon until the page paints it in its theme: a broadcast symbol, a dot between two pairs
// of arcs, in dark rose on a very light rounded square, 44 × 44.
RgbaImage paint_default_tray_icon();

}  // namespace hushwave::platform::linux_gtk
