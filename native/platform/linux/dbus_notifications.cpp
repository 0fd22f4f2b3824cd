/*
 * Shows desktop notifications through blocking D-Bus calls, so the calling thread waits for the
 * service's answer or the timeout. Both public methods go through call(), which fetches the
 * session bus, sends one method call and returns either the reply or a readable error. Nothing is
 * kept between calls, and a GLib error or variant is freed on each path.
 */
#include "platform/linux/dbus_notifications.h"

#include <gio/gio.h>

#include "platform/linux/gobject_ptr.h"

namespace hushwave::platform::linux_glib {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// A service that does not answer within this is as good as absent; it never holds a worker long.
constexpr int kCallTimeoutMs = 5000;

// Frees the error, so the caller must not touch it afterwards; null is accepted.
std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

class DbusNotifications final : public Notifications {
 public:
  bool service_exists() override {
    auto reply = call("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"));
    return reply.ok();
  }

  Result<std::uint32_t> show(const Notification& n) override {
    // GVariant takes only valid UTF-8; anything else would abort in GLib.
    for (const std::string* text : {&n.app_name, &n.title, &n.body}) {
      // With an explicit length a NUL byte inside the text fails too, so c_str() below can't cut a
      // text short.
      if (!g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
        return fail("A notification's texts must be UTF-8");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Lets the desktop group the notification under the installed launcher.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("hushwave"));
    // The 0 replaces no earlier notification, the empty array offers no actions, and -1 leaves the
    // expiry to the service. Building the tuple also ends and clears `hints`.
    GVariant* args = g_variant_new("(susss@asa{sv}i)", n.app_name.c_str(), 0u, "hushwave", n.title.c_str(),
                                   n.body.c_str(), g_variant_new_strv(nullptr, 0), &hints, -1);
    auto reply = call("Notify", args, G_VARIANT_TYPE("(u)"));
    if (!reply) return fail(reply.error());
    guint32 id = 0;
    // The format is sure to match, as call() turns a reply of another type into an error.
    g_variant_get(reply->get(), "(u)", &id);
    return id;
  }

 private:
  struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
  };
  using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

  // `args` is floating and consumed.
  static Result<VariantPtr> call(const char* method, GVariant* args, const GVariantType* reply_type) {
    GError* error = nullptr;
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
      // The call that would have consumed `args` is never made, so the floating value is sunk and
      // released here to avoid a leak.
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return fail("No session bus: " + take_message(error));
    }
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), kName, kPath, kName, method, args, reply_type,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
      if (error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)) {
        g_error_free(error);
        return fail("No notification service is running on this desktop");
      }
      // Drops the "GDBus.Error:<name>: " prefix GDBus puts before a remote message, leaving only
      // the service's own text.
      if (error) g_dbus_error_strip_remote_error(error);
      return fail("The notification service failed: " + take_message(error));
    }
    return VariantPtr(reply);
  }
};

}  // namespace

std::unique_ptr<Notifications> make_dbus_notifications() { return std::make_unique<DbusNotifications>(); }

}  // namespace hushwave::platform::linux_glib
