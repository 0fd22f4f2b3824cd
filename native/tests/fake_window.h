#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/main_window.h"

namespace hushwave::testing {

// A window that keeps the state a window manager would: where it is, whether it shows, its level.
// Moves report nothing by themselves; a test says when the toolkit would report one.
struct FakeWindow : platform::MainWindow {
  bool visible = false;
  bool keep_above = true;
  bool skip_taskbar = true;
  platform::PhysicalPoint position{0, 0};
  std::optional<platform::PhysicalSize> size = platform::PhysicalSize{350, 300};
  std::optional<double> scale = 1.0;
  platform::PhysicalPoint centre{465, 250};
  int drags = 0;
  std::vector<std::string> calls;

  void show() override {
    visible = true;
    calls.push_back("show");
  }
  void hide() override {
    visible = false;
    calls.push_back("hide");
  }
  bool is_visible() const override { return visible; }
  void set_keep_above(bool on) override { keep_above = on; }
  void set_skip_taskbar(bool on) override { skip_taskbar = on; }
  std::optional<platform::PhysicalPoint> outer_position() const override { return position; }
  std::optional<platform::PhysicalSize> outer_size() const override { return size; }
  std::optional<double> scale_factor() const override { return scale; }
  void move_to(platform::PhysicalPoint point) override {
    position = point;
    calls.push_back("move " + std::to_string(point.x) + "," + std::to_string(point.y));
  }
  void center() override {
    position = centre;
    calls.push_back("center");
  }
  void begin_move_drag() override { ++drags; }
};

}  // namespace hushwave::testing
