#pragma once

#include <string_view>

namespace hushwave::platform {

// How the window "main" is made; the app's compiled configuration holds the values.
struct WindowSettings {
  std::string_view label;
  std::string_view content;
  std::string_view title;
  int width = 0;
  int height = 0;
  bool visible_at_start = false;
  bool decorations = false;
  bool resizable = false;
  bool always_on_top = false;
  bool all_workspaces = false;
  bool skip_taskbar = false;
};

// The one window "main" as the host's commands see it. Calls come on the main thread; a failed
// window call is silently ignored by the caller, so these do not report errors.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool is_visible() const = 0;
  virtual void set_keep_above(bool on) = 0;
  virtual void set_skip_taskbar(bool on) = 0;
};

}  // namespace hushwave::platform
