#pragma once

#include <memory>

#include "platform/line_input.h"

namespace hushwave::platform::linux_glib {

// Standard input read line by line with GIO on the GLib default main context: no thread is left
// blocked in a read when the host stops.
std::unique_ptr<LineInput> make_stdin_line_input();

}  // namespace hushwave::platform::linux_glib
