/*
 * Publishes a menu tree on D-Bus under the com.canonical.dbusmenu interface and passes clicks
 * reported by the desktop to a handler. Setting the items flattens the tree into a node table
 * whose indexes serve as the ids on the bus, with 0 for the root, which has no item. Layout and
 * property queries read that table. Nodes point into the stored items, so the two have to be
 * replaced together; each replacement raises the revision and announces a new layout.
 */
#include "platform/linux/dbus_menu.h"

#include <algorithm>

namespace hushwave::platform::linux_gio {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  // Parsed once, shared by all menus and never freed. If the XML did not parse, the result is null
  // and the constructor leaves the menu unregistered.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// Underscores mark mnemonics in dbusmenu labels; a literal one is doubled.
std::string label_text(const std::string& text) {
  // "save_as" goes out as "save__as".
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

bool wanted(GVariant* names, const char* name) {
  // A missing or empty list asks for every property.
  if (!names || g_variant_n_children(names) == 0) return true;
  const char** list = g_variant_get_strv(names, nullptr);
  bool found = false;
  for (const char** n = list; *n; ++n) found = found || g_strcmp0(*n, name) == 0;
  // Only the array is freed; the strings in it belong to the variant.
  g_free(list);
  return found;
}

}  // namespace

DbusMenu::DbusMenu(GDBusConnection* bus, std::string path)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), path_(std::move(path)) {
  // There is no setter because the interface declares its properties read-only.
  static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
  if (GDBusInterfaceInfo* info = interface_info()) {
    // The bus holds a plain pointer to this object, so it must stay at its address until the
    // destructor unregisters it.
    registration_ = g_dbus_connection_register_object(bus_, path_.c_str(), info, &vtable, this, nullptr, nullptr);
  }
  // Creates the root node even when registration failed, so id 0 exists from the start.
  set_items({});
}

DbusMenu::~DbusMenu() {
  // Unregistering comes before the connection is let go, because it needs the connection.
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  g_object_unref(bus_);
}

void DbusMenu::flatten(const std::vector<MenuItem>& items, int parent) {
  for (const auto& item : items) {
    // Ids follow depth-first order. For A, a submenu S holding B, then C: A is 1, S is 2, B is 3
    // and C is 4, and the root's children are 1, 2 and 4.
    const int id = static_cast<int>(nodes_.size());
    nodes_.push_back({&item, {}});
    // The parent is reached by index each time, since the push above may move the vector's storage
    // and would break a kept reference.
    nodes_[parent].children.push_back(id);
    if (item.kind == MenuItemKind::Submenu) flatten(item.children, id);
  }
}

void DbusMenu::set_items(std::vector<MenuItem> items) {
  // The items must reach their final place before flattening, which stores their addresses. Ids
  // start again from 1, so one taken from an earlier layout may now name another item.
  items_ = std::move(items);
  nodes_.assign(1, Node{});
  flatten(items_, 0);
  // Raised before the signal, so the signal and any layout fetched in answer to it carry the new
  // number.
  ++revision_;
  if (registration_) {
    // Parent 0 tells clients that the whole tree has changed.
    g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), kInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
  }
}

// Gives a floating variant that the caller must consume or sink. The id is used as an index
// unchecked, so callers pass only ids in the table.
GVariant* DbusMenu::properties(int id, GVariant* names) const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  const MenuItem* item = nodes_[id].item;
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&builder, "{sv}", name, value);
    } else {
      // A new variant is floating; sinking and then dropping it frees a value that nobody asked
      // for.
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (!item) {
    add("children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&builder);
  }
  if (item->kind == MenuItemKind::Separator) {
    // A separator carries nothing but its type, so label and state are skipped.
    add("type", g_variant_new_string("separator"));
    return g_variant_builder_end(&builder);
  }
  add("label", g_variant_new_string(label_text(item->text).c_str()));
  add("enabled", g_variant_new_boolean(item->enabled));
  add("visible", g_variant_new_boolean(true));
  if (item->kind == MenuItemKind::Check) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(item->checked ? 1 : 0));
  }
  if (item->kind == MenuItemKind::Submenu) add("children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&builder);
}

GVariant* DbusMenu::layout(int id, int depth, GVariant* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // A depth of 0 stops at this item and a negative one never runs out. With depth 1 the children
  // are called with 0, so they appear without children of their own.
  if (depth != 0) {
    for (int child : nodes_[id].children) {
      g_variant_builder_add(&children, "v", layout(child, depth < 0 ? depth : depth - 1, names));
    }
  }
  // Building the tuple consumes both the properties and the children builder, so neither is freed
  // here.
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

void DbusMenu::clicked(int id) {
  // Clicks on the root or outside the table are dropped without an error.
  if (id <= 0 || id >= static_cast<int>(nodes_.size())) return;
  const MenuItem* item = nodes_[id].item;
  if (!item || item->kind == MenuItemKind::Separator || item->kind == MenuItemKind::Submenu || !item->enabled) return;
  // The handler may replace the menu; the id is copied first.
  std::string chosen = item->id;
  if (clicked_) clicked_(chosen);
}

void DbusMenu::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  // Each branch below answers its invocation exactly once, with a value or an error.
  auto* self = static_cast<DbusMenu*>(data);
  const int count = static_cast<int>(self->nodes_.size());
  auto known = [count](int id) { return id >= 0 && id < count; };
  if (g_strcmp0(method, "GetLayout") == 0) {
    gint32 parent = 0;
    gint32 depth = -1;
    GVariant* names = nullptr;
    // The "@as" form hands over a reference to the name list, which is why both ways out of this
    // branch release it.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    if (!known(parent)) {
      g_variant_unref(names);
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error.UnknownId", "No such item");
      return;
    }
    GVariant* tree = self->layout(parent, depth, names);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, tree));
  } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gsize n = 0;
    // `list` points into `ids`, which therefore stays referenced until the loop is done.
    const gint32* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
    for (int id = 0; id < count; ++id) {
      // Walking our own nodes instead of the request leaves out unknown ids and gives repeated
      // ones once: a request for 4, 2, 2 yields 2, then 4. An empty request yields every node.
      if (n > 0 && std::find(list, list + n, id) == list + n) continue;
      g_variant_builder_add(&out, "(i@a{sv})", id, self->properties(id, names));
    }
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (g_strcmp0(method, "GetProperty") == 0) {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    // All properties are built and one is picked, so a property the item does not have, such as
    // "toggle-state" on a plain item, ends in the same error as an unknown id.
    GVariant* props = known(id) ? self->properties(id, nullptr) : nullptr;
    GVariant* value = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
    // The lookup returned its own reference to the value, so the dictionary can go now.
    if (props) g_variant_unref(g_variant_ref_sink(props));
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error.UnknownProperty",
                                                 "No such item or property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    // The reply took a reference of its own; this drops the one from the lookup.
    g_variant_unref(value);
  } else if (g_strcmp0(method, "Event") == 0) {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // Compared before replying, because `event` points into the call's parameters, which may be
    // released with the invocation.
    const bool is_click = g_strcmp0(event, "clicked") == 0;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Runs after the reply, so the desktop does not wait for the handler. Other events are
    // acknowledged and otherwise ignored.
    if (is_click) self->clicked(id);
  } else if (g_strcmp0(method, "EventGroup") == 0) {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    // Clicks are collected first and run after the reply, in the order they came. A handler may
    // replace the menu in between, so clicked() tests each id against the table as it is then.
    std::vector<int> clicks;
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_loop(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (!known(id)) {
        // Unknown ids are reported back, while the remaining events of the group still count.
        g_variant_builder_add(&errors, "i", id);
      } else if (g_strcmp0(event, "clicked") == 0) {
        clicks.push_back(id);
      }
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (int click : clicks) self->clicked(click);
  } else if (g_strcmp0(method, "AboutToShow") == 0) {
    // The answer is always no, because changes are announced by the LayoutUpdated signal when they
    // happen.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* DbusMenu::on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                                gpointer) {
  // These four answers are constants, so no change signal is needed for them.
  if (g_strcmp0(name, "Version") == 0) return g_variant_new_uint32(3);
  if (g_strcmp0(name, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("normal");
  // A null pointer with length 0 makes an empty string array.
  if (g_strcmp0(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

}  // namespace hushwave::platform::linux_gio
