#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hushwave::platform {

enum class MenuItemKind { Item, Check, Separator, Submenu };

// One entry of the tray's menu; `id` is what a click reports back.
struct MenuItem {
  MenuItemKind kind = MenuItemKind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<MenuItem> children;  // a submenu's entries
};

// A 32-bit RGBA image, rows top to bottom, width × height × 4 bytes.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

struct TrayHandlers {
  // A left click on the icon, at this screen point (physical pixels).
  std::function<void(int x, int y)> activate;
  // A menu entry was chosen.
  std::function<void(const std::string& id)> menu_item;
  // The desktop shows no tray icons: nobody will see this one.
  std::function<void()> no_host;
};

// The tray icon with its menu. Main thread only.
class Tray {
 public:
  virtual ~Tray() = default;
  // Shows the icon; the handlers run on the main thread.
  virtual void start(TrayHandlers handlers) = 0;
  virtual void set_menu(std::vector<MenuItem> items) = 0;
  virtual void set_icon(RgbaImage image) = 0;
};

}  // namespace hushwave::platform
