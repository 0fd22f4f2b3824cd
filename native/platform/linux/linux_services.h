#pragma once

#include "platform/services.h"

namespace hushwave::platform::linux_host {

// The Linux backends: PulseAudio for capture and output (one shared connection), libsoup for the
// network, GIO for standard input and the url opener. The window slot stays empty; the GUI runner
// fills it.
Services make_linux_services();

}  // namespace hushwave::platform::linux_host
