#pragma once

#include <memory>

#include "platform/save_dialog.h"

namespace hushwave::platform::linux_gtk {

// GtkFileChooserNative: the desktop portal's dialog where one runs, GTK's own elsewhere.
std::unique_ptr<SaveDialog> make_save_dialog();

}  // namespace hushwave::platform::linux_gtk
