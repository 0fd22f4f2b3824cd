#pragma once

#include <gio/gio.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hushwave::testing {

// A StatusNotifierWatcher on the session bus, as a desktop's panel runs one: it records every item
// that registers. Its calls are served on a thread of its own.
class StatusNotifierWatcher {
 public:
  struct Item {
    std::string sender;   // the item's unique bus name
    std::string service;  // what it registered (a bus name or an object path)
  };

  StatusNotifierWatcher();
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  // False when the name could not be owned (another watcher runs).
  bool ready() const { return owned_; }
  // The `count`-th registration (1 = first), once it came.
  std::optional<Item> wait_for_item(std::size_t count, std::chrono::seconds timeout);
  // A connection of the test's own for calls to the item.
  GDBusConnection* bus() const { return bus_; }

 private:
  static void on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                               gpointer self);

  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* bus_ = nullptr;
  bool owned_ = false;
  std::mutex mutex_;
  std::vector<Item> items_;
  std::thread thread_;
};

}  // namespace hushwave::testing
