#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace hushwave::platform::linux_gio {

// The tray's menu as a com.canonical.dbusmenu object, so the panel that shows the icon draws it.
// Entries get numeric ids in menu order (0 is the root). Main thread only.
class DbusMenu {
 public:
  DbusMenu(GDBusConnection* bus, std::string path);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // False when the object could not be exported (the path is taken).
  bool exported() const { return registration_ != 0; }
  void set_items(std::vector<MenuItem> items);
  const std::vector<MenuItem>& items() const { return items_; }
  void on_clicked(std::function<void(const std::string& id)> clicked) { clicked_ = std::move(clicked); }

 private:
  struct Node {
    const MenuItem* item = nullptr;  // null for the root
    std::vector<int> children;
  };
  void flatten(const std::vector<MenuItem>& items, int parent);
  GVariant* properties(int id, GVariant* names) const;
  GVariant* layout(int id, int depth, GVariant* names) const;
  void clicked(int id);
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                               gpointer);

  GDBusConnection* bus_;
  std::string path_;
  unsigned registration_ = 0;
  std::vector<MenuItem> items_;
  std::vector<Node> nodes_;
  unsigned revision_ = 0;
  std::function<void(const std::string&)> clicked_;
};

}  // namespace hushwave::platform::linux_gio
