#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// Screen coordinates in physical pixels (logical units times the scale factor).
struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};

struct PhysicalSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// What the window reports of itself. Moved comes only for a real change of position while shown.
enum class WindowEvent { Moved, FocusLost, CloseRequested };

// The one window "main" as the host's commands see it. Calls come on the main thread; a failed
// window call is silently ignored by the caller, so these do not report errors. The queries answer
// nullopt when the toolkit cannot tell.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Shows the window, raised and with keyboard focus.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool is_visible() const = 0;
  virtual void set_keep_above(bool on) = 0;
  virtual void set_skip_taskbar(bool on) = 0;
  virtual std::optional<PhysicalPoint> outer_position() const { return std::nullopt; }
  virtual std::optional<PhysicalSize> outer_size() const { return std::nullopt; }
  virtual std::optional<double> scale_factor() const { return std::nullopt; }
  virtual void move_to(PhysicalPoint) {}
  // Centres the window on its screen.
  virtual void center() {}
  // Lets the user move the window with the pointer button that is down now.
  virtual void begin_move_drag() {}
  // Replaces the one handler of window events; a close request is always vetoed.
  virtual void set_event_handler(std::function<void(WindowEvent)>) {}
};

}  // namespace hushwave::platform
