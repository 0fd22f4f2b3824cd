/*
 * Shows a tray icon through the StatusNotifierItem protocol on the session bus. SniTray exports an
 * item object that answers property reads, takes a bus name of its own and registers that name
 * with the watcher each time one appears. Clicks come in through on_method(), and menu choices
 * through the exported DbusMenu or a GTK popup; they end in the handlers given to start(). A
 * missing or refusing watcher is reported through no_host. The callbacks hold a plain pointer to
 * the tray, so the destructor withdraws the watch, the name and the object before the members go.
 */
#include "platform/linux/sni_tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/linux/dbus_menu.h"

namespace hushwave::platform::linux_gio {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The node is static because the returned interface points into it and stays registered. If the
// XML did not parse, the constructor skips the registration.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// The element type is spelled out because an empty array has no child to infer it from.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

class SniTray final : public Tray {
 public:
  // Takes over the caller's reference to the bus and drops it in the destructor.
  SniTray(GDBusConnection* bus, RgbaImage icon) : bus_(bus), menu_(bus, kMenuPath), icon_(std::move(icon)) {
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    if (GDBusInterfaceInfo* info = interface_info()) {
      registration_ = g_dbus_connection_register_object(bus_, kItemPath, info, &vtable, this, nullptr, nullptr);
    }
    // The process id and a running number make the name unique: process 4242 gets
    // org.kde.StatusNotifierItem-4242-1. The object is registered before the name is requested, so
    // whoever sees the name finds the item.
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    own_id_ = g_bus_own_name_on_connection(bus_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                           nullptr);
    // The handler is looked up at click time, so this can be connected before start() supplies it.
    menu_.on_clicked([this](const std::string& id) {
      if (handlers_.menu_item) handlers_.menu_item(id);
    });
  }

  ~SniTray() override {
    // The watch goes first, so no new watcher can trigger a registration while the rest is taken
    // down.
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (popup_) gtk_widget_destroy(popup_);
    // Replies to the last calls (a click on "quit") go out before the process does.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  void start(TrayHandlers handlers) override {
    // Stored before the watch starts, because on_no_watcher() needs them if there is no watcher at
    // all.
    handlers_ = std::move(handlers);
    // The watch stays for the tray's life. When a desktop panel restarts, the watcher's name
    // vanishes and returns, and on_watcher() registers the item again.
    watch_id_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher, on_no_watcher,
                                               this, nullptr);
  }

  void set_menu(std::vector<MenuItem> items) override { menu_.set_items(std::move(items)); }

  void set_icon(RgbaImage image) override {
    // The signal carries no image. Hosts answer it by reading IconPixmap again, so the new icon
    // has to be in place first.
    icon_ = std::move(image);
    emit("NewIcon");
  }

 private:
  // The null destination broadcasts to every listener. Without a registered object there is
  // nothing to announce.
  void emit(const char* signal) {
    if (registration_)
      g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
  }

  // The icon as the item protocol wants it: ARGB32 words in network byte order.
  GVariant* pixmaps() const {
    // A 22 by 22 icon must have 22 * 22 * 4 = 1936 bytes. Any other size gives an empty list
    // instead of a read past the pixels.
    if (icon_.pixels.size() != static_cast<std::size_t>(icon_.width * icon_.height * 4)) return empty_pixmaps();
    std::vector<std::uint8_t> argb(icon_.pixels.size());
    // Moves alpha from last to first: the RGBA bytes 10, 20, 30, 255 become 255, 10, 20, 30.
    // Writing single bytes gives network order on any machine.
    for (std::size_t i = 0; i + 3 < icon_.pixels.size(); i += 4) {
      argb[i] = icon_.pixels[i + 3];
      argb[i + 1] = icon_.pixels[i];
      argb[i + 2] = icon_.pixels[i + 1];
      argb[i + 3] = icon_.pixels[i + 2];
    }
    // Copies the data, so argb may go out of scope when the function returns.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    // The @ inserts the finished byte array as it is. The protocol allows several sizes; this list
    // holds one.
    g_variant_builder_add(&builder, "(ii@ay)", icon_.width, icon_.height, bytes);
    return g_variant_builder_end(&builder);
  }

  static void on_watcher(GDBusConnection* bus, const char*, const char*, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    // Asynchronous, so a slow watcher does not stall the main loop. The outcome arrives in
    // on_registered().
    g_dbus_connection_call(bus, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           self->cancel_.get(), on_registered, self);
  }

  // Also runs after a cancelled call, and by then the tray may be gone. So data is not touched
  // until cancellation has been ruled out.
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) {
      g_variant_unref(reply);
      return;
    }
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (!cancelled) {
      std::cerr << "[shell] the tray watcher refused the icon: " << error->message << '\n';
      auto* self = static_cast<SniTray*>(data);
      if (self->handlers_.no_host) self->handlers_.no_host();
    }
    g_error_free(error);
  }

  // Runs when there is no watcher at the start and again whenever a running one leaves, so no_host
  // can be called more than once.
  static void on_no_watcher(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    if (self->handlers_.no_host) self->handlers_.no_host();
  }

  // For hosts that do not draw dbusmenu themselves: the same entries as a GTK menu at the point.
  void pop_up_menu(int x, int y) {
    // A closed GTK menu still exists, so the last one is destroyed here. Building anew picks up
    // the current entries and check marks.
    if (popup_) gtk_widget_destroy(popup_);
    popup_ = build_menu(menu_.items());
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return;
    // A rectangle of one pixel stands for the click. The menu's top left corner goes to its bottom
    // left, so a click at (100, 20) opens the menu downwards from there, unless GTK moves it to
    // fit the screen.
    GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup_), root, &at, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  }

  // Calls itself for submenus, so the nesting of the widgets follows that of the items. The caller
  // owns the outermost menu.
  GtkWidget* build_menu(const std::vector<MenuItem>& items) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
      GtkWidget* entry = nullptr;
      switch (item.kind) {
        case MenuItemKind::Separator:
          entry = gtk_separator_menu_item_new();
          break;
        case MenuItemKind::Check:
          entry = gtk_check_menu_item_new_with_label(item.text.c_str());
          // Set before the activate handler is connected. Changing the mark emits activate, which
          // would otherwise count as the user's choice.
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
          break;
        case MenuItemKind::Submenu:
          entry = gtk_menu_item_new_with_label(item.text.c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), build_menu(item.children));
          break;
        case MenuItemKind::Item:
          entry = gtk_menu_item_new_with_label(item.text.c_str());
          break;
      }
      gtk_widget_set_sensitive(entry, item.enabled);
      // Separators and submenu headings get no handler, since choosing them is not an action.
      if (item.kind == MenuItemKind::Item || item.kind == MenuItemKind::Check) {
        // The entry owns this copy of the id and frees it with itself, so it does not depend on
        // the item list that it was built from.
        g_object_set_data_full(G_OBJECT(entry), "hushwave-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                           auto* self = static_cast<SniTray*>(data);
                           // Copied out before the handler runs, because the handler may cause the
                           // entry, and the id with it, to be destroyed.
                           std::string id =
                               static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "hushwave-id"));
                           if (self->handlers_.menu_item) self->handlers_.menu_item(id);
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    // Each level shows its own entries, as the recursive call has done for the submenus.
    gtk_widget_show_all(menu);
    return menu;
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    // Handled first because its arguments are a number and a string, which the "(ii)" read below
    // would not match.
    if (g_strcmp0(method, "Scroll") == 0) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Replies before acting, so the host does not wait while a handler runs or the menu opens.
    // SecondaryActivate gets this reply and nothing more.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "Activate") == 0) {
      if (self->handlers_.activate) self->handlers_.activate(x, y);
    } else if (g_strcmp0(method, "ContextMenu") == 0) {
      self->pop_up_menu(x, y);
    }
  }

  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                               gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    const std::string property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string("hushwave");
    if (property == "Title") return g_variant_new_string("Hushwave");
    if (property == "Status") return g_variant_new_string("Active");
    if (property == "WindowId") return g_variant_new_int32(0);
    // Built from the current icon on each read, which is how a change made by set_icon() reaches
    // the host.
    if (property == "IconPixmap") return self->pixmaps();
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return empty_pixmaps();
    if (property == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "Hushwave", "");
    // Tells the host that a plain click should send Activate and not open the menu.
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // Points hosts that draw the menu themselves to the object that menu_ was given; others call
    // ContextMenu and get the GTK popup.
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    return g_variant_new_string("");  // the icon, overlay and attention names and the movie: none
  }

  // The pending call keeps its own reference to the cancellable, so dropping ours right after the
  // cancel is fine.
  struct CancelDeleter {
    void operator()(GCancellable* c) const {
      g_cancellable_cancel(c);
      g_object_unref(c);
    }
  };

  GDBusConnection* bus_;
  DbusMenu menu_;
  RgbaImage icon_;
  // Empty until start(), hence the check before each call.
  TrayHandlers handlers_;
  std::string name_;
  // For this and the two ids below, 0 means not in place, and the destructor then skips that step.
  unsigned registration_ = 0;
  unsigned own_id_ = 0;
  unsigned watch_id_ = 0;
  // The last popup built, kept until the next one replaces it or the tray goes.
  GtkWidget* popup_ = nullptr;
  // Cancels a registration still under way when the tray goes, before its callback could run.
  std::unique_ptr<GCancellable, CancelDeleter> cancel_{g_cancellable_new()};
};

}  // namespace

// Returns null without a session bus, so callers must check. Otherwise the new reference to the
// bus passes to the tray.
std::shared_ptr<Tray> make_status_notifier_tray(RgbaImage initial_icon) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::cerr << "[shell] no session bus, so no tray icon: " << error->message << '\n';
    g_error_free(error);
    return nullptr;
  }
  return std::make_shared<SniTray>(bus, std::move(initial_icon));
}

}  // namespace hushwave::platform::linux_gio
