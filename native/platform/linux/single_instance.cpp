/*
 * Lets one process per bus name run as the app, with ownership of a D-Bus name deciding which.
 * claim() exports an object, requests the name and, if another process has it, calls Toggle on
 * that process and gives up its own claim. In the owner, on_method() answers such calls and runs
 * the function set by on_toggle(). Impl holds the connection, the exported object and the name,
 * and its destructor gives them back.
 */
#include "platform/linux/single_instance.h"

#include <gio/gio.h>

#include <iostream>

namespace hushwave::platform::linux_gio {
namespace {

constexpr const char* kPath = "/app/hushwave/Instance";
constexpr const char* kInterface = "app.hushwave.Instance";
constexpr const char* kIntrospection = R"(<node>
  <interface name="app.hushwave.Instance"><method name="Toggle"/></interface>
</node>)";

constexpr guint32 kPrimaryOwner = 1;  // RequestName's answer when the name is ours

// Parsed once and kept for the life of the process, since the returned interface points into the
// node.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// The caller owns the reply and must unref it. Null means failure, with the reason in error if one
// was passed.
GVariant* bus_call(GDBusConnection* bus, const char* method, GVariant* args, GError** error) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
}

}  // namespace

struct SingleInstance::Impl {
  GDBusConnection* bus = nullptr;
  std::string name;
  unsigned registration = 0;
  std::function<void()> toggle;

  ~Impl() {
    // The object and the name both need the connection, so it is released last. An empty name
    // means that there is none to give back.
    if (registration) g_dbus_connection_unregister_object(bus, registration);
    if (!name.empty()) {
      if (GVariant* reply = bus_call(bus, "ReleaseName", g_variant_new("(s)", name.c_str()), nullptr))
        g_variant_unref(reply);
    }
    g_object_unref(bus);
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Answered before the handler runs, so the other launch does not wait for its work. Until
    // on_toggle() is called, the request is answered and nothing else happens.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->toggle) self->toggle();
  }
};

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SingleInstance::~SingleInstance() = default;

void SingleInstance::on_toggle(std::function<void()> toggle) { impl_->toggle = std::move(toggle); }

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& bus_name, Role& role) {
  // Also the role left behind when the name request fails or the holder never answers.
  role = Role::NoBus;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::cerr << "[shell] no session bus, so a second launch cannot find this one: " << error->message << '\n';
    g_error_free(error);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // From here Impl owns the connection reference, so the early returns below release it.
  impl->bus = bus;
  impl->name = bus_name;
  // The object is there before the name, so a launch that sees the name can call it at once.
  static const GDBusInterfaceVTable vtable{Impl::on_method, nullptr, nullptr, {}};
  if (GDBusInterfaceInfo* info = interface_info())
    impl->registration = g_dbus_connection_register_object(bus, kPath, info, &vtable, impl.get(), nullptr, nullptr);

  // Another instance may be just going away (a restart): then the name frees up in a moment.
  for (int attempt = 0; attempt < 50; ++attempt) {
    GVariant* reply =
        bus_call(bus, "RequestName", g_variant_new("(su)", bus_name.c_str(), 4u /* DO_NOT_QUEUE */), &error);
    if (!reply) {
      std::cerr << "[shell] could not claim " << bus_name << ": " << error->message << '\n';
      g_clear_error(&error);
      return nullptr;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == kPrimaryOwner) {
      role = Role::Primary;
      return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(impl)));
    }
    // Waits at most 5000 ms for the holder. NO_AUTO_START keeps the bus from launching a program
    // just to answer.
    GVariant* toggled = g_dbus_connection_call_sync(bus, bus_name.c_str(), kPath, kInterface, "Toggle", nullptr,
                                                    nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
    if (toggled) {
      g_variant_unref(toggled);
      role = Role::AskedOther;
      // The name was never ours; nothing to give back.
      impl->name.clear();
      return nullptr;
    }
    // GLib expects an empty error before the next call reuses it.
    g_clear_error(&error);
    // Fifty pauses of 100 ms make about 5 s when the calls fail at once; calls that run into their
    // timeout add to that.
    g_usleep(100 * 1000);
  }
  std::cerr << "[shell] " << bus_name << " is held by a process that does not answer\n";
  impl->name.clear();
  return nullptr;
}

}  // namespace hushwave::platform::linux_gio
