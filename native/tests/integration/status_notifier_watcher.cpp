/*
 * Plays the desktop's part in tray registration: it owns the watcher name on the session bus and
 * notes who registers. The constructor starts a thread that connects, exports the object, requests
 * the name and then runs a main loop; it returns once the outcome of that set-up is known. From
 * then on the loop's thread appends to items_ in on_method while the test's thread polls them in
 * wait_for_item, both under mutex_. bus_ and owned_ are written before the constructor returns and
 * left alone until destruction, so they are read without the lock.
 */
#include "tests/integration/status_notifier_watcher.h"

#include <future>

namespace hushwave::testing {
namespace {

// GDBus checks incoming calls against this description, which is why on_method can unpack its
// argument without testing the type.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<void> started;
  thread_ = std::thread([this, &started] {
    // Must come before the connection and the registration: GDBus delivers calls to the context
    // that is the thread's default when the object is registered.
    g_main_context_push_thread_default(context_);
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address) {
      // A private connection instead of GLib's shared one, so the destructor can close it.
      bus_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
    }
    if (bus_) {
      static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
      // Exported before the name is requested, so whoever sees the name appear finds the object
      // behind it. Calls that arrive before the loop runs wait in its context.
      g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      GVariant* reply =
          g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        // Any other answer, or no reply at all, leaves owned_ false and ready() reports it.
        owned_ = answer == 1;
        g_variant_unref(reply);
      }
    }
    // Reached on failure too, or the constructor would wait for good. `started` lives on the
    // constructor's stack, which the wait below keeps alive until here.
    started.set_value();
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
  started.get_future().wait();
}

// The thread is joined before anything is released, because the callbacks use this object through
// a bare pointer.
StatusNotifierWatcher::~StatusNotifierWatcher() {
  g_main_loop_quit(loop_);
  thread_.join();
  if (bus_) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void StatusNotifierWatcher::on_method(GDBusConnection*, const char* sender, const char*, const char*,
                                      const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                      gpointer data) {
  auto* self = static_cast<StatusNotifierWatcher*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    std::lock_guard lock(self->mutex_);
    self->items_.push_back({sender, service});
  }
  // Host registrations are acknowledged as well, though not recorded; a caller left without a
  // reply would block until its time-out.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierWatcher::on_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                             GError**, gpointer data) {
  auto* self = static_cast<StatusNotifierWatcher*>(data);
  if (g_strcmp0(name, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex_);
    for (const auto& item : self->items_) g_variant_builder_add(&list, "s", item.service.c_str());
    return g_variant_builder_end(&list);
  }
  // Claims a host is present although nothing draws the items.
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  return g_variant_new_int32(0);
}

std::optional<StatusNotifierWatcher::Item> StatusNotifierWatcher::wait_for_item(std::size_t count,
                                                                                std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      // Returns a copy made under the lock, as a later registration may move the vector's storage.
      // Items are not removed, so a restarted program that registers again is found with count 2,
      // at index 1.
      if (items_.size() >= count) return items_[count - 1];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace hushwave::testing
