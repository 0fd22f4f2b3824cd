#pragma once

#include <memory>

#include "platform/termination_signals.h"

namespace hushwave::platform::linux_glib {

// SIGINT, SIGTERM and SIGHUP, delivered through the GLib default main context (the host's loop).
std::unique_ptr<TerminationSignals> make_termination_signals();

}  // namespace hushwave::platform::linux_glib
