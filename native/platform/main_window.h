#pragma once

namespace hushwave::platform {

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
