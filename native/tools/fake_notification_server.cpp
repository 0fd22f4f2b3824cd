// Test tool: a notification server for a private session bus. It owns
// org.freedesktop.Notifications, answers GetCapabilities, GetServerInformation, Notify and
// CloseNotification, and appends every Notify as one JSON line to the file named on its command
// line. It prints "ready" once it owns the name, and exits on SIGTERM or SIGINT.
//
//   fake_notification_server RECEIVED.jsonl
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// GDBus checks incoming calls against this description before on_method_call runs, so the handler
// can unpack its parameters without testing their types. A signature changed here must be changed
// in the matching format string there.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/><arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/><arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/><arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/><arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// State shared by the callbacks through their user-data pointer. It lives on main's stack and is
// used from the main loop, so it needs no lock. failed becomes the exit code once the loop ends.
struct Server {
  std::string output_path;
  GMainLoop* loop = nullptr;
  // Starts at 1 because a replaces_id of 0 means "no notification to replace", so 0 cannot be an
  // id.
  guint next_id = 1;
  bool failed = false;
};

// Turns the hints into a JSON object. String hints stay plain strings; other types become GVariant
// text with the type included, so a byte of 1 is recorded as "byte 0x01".
nlohmann::json hints_to_json(GVariant* hints) {
  nlohmann::json out = nlohmann::json::object();
  GVariantIter iter;
  g_variant_iter_init(&iter, hints);
  const char* key = nullptr;
  GVariant* value = nullptr;
  // "&s" lends the key from the dictionary, while "v" hands out a new reference to the value,
  // which is why each round releases the value but not the key.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      out[key] = g_variant_get_string(value, nullptr);
    } else {
      gchar* printed = g_variant_print(value, TRUE);
      out[key] = printed;
      g_free(printed);
    }
    g_variant_unref(value);
  }
  return out;
}

bool append_line(const std::string& path, const nlohmann::json& record) {
  std::ofstream file(path, std::ios::app);
  file << record.dump() << '\n';
  // Flushing before the state is tested makes a failed write show up in the result, not later when
  // the file closes.
  file.flush();
  return static_cast<bool>(file);
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* server = static_cast<Server*>(data);
  std::string name = method;
  if (name == "GetCapabilities") {
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "Hushwave test server", "hushwave", "1.0", "1.2"));
  } else if (name == "Notify") {
    const gchar *app_name = nullptr, *app_icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces_id = 0;
    gint32 expire_timeout = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    // The "&s" strings point into parameters and must not be freed. The "@" values are new
    // references and are released once the record has been built.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces_id, &app_icon, &summary, &body, &actions,
                  &hints, &expire_timeout);
    // A replacement keeps the id it names and uses up no new one: calls with replaces_id 0, 1 and
    // 0 on a fresh server get the ids 1, 1 and 2.
    guint32 id = replaces_id != 0 ? replaces_id : server->next_id++;
    nlohmann::json action_list = nlohmann::json::array();
    gsize count = 0;
    // Only the array is allocated here; the strings still belong to actions. They are copied into
    // the JSON list before either is released.
    const gchar** strings = g_variant_get_strv(actions, &count);
    for (gsize i = 0; i < count; ++i) action_list.push_back(strings[i]);
    g_free(strings);
    nlohmann::json record{{"id", id},
                          {"app_name", app_name},
                          {"replaces_id", replaces_id},
                          {"app_icon", app_icon},
                          {"summary", summary},
                          {"body", body},
                          {"actions", action_list},
                          {"hints", hints_to_json(hints)},
                          {"expire_timeout", expire_timeout}};
    g_variant_unref(actions);
    g_variant_unref(hints);
    // The line is written before the reply goes out, so a client that has its id can already find
    // the record in the file. The early return keeps the call from being answered twice.
    if (!append_line(server->output_path, record)) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "the test server could not record the notification");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    // The id is not compared with those handed out: any id gets the signal and then an empty
    // reply.
    g_variant_get(parameters, "(u)", &id);
    // Reason 3: closed by a call to CloseNotification.
    g_dbus_connection_emit_signal(g_dbus_method_invocation_get_connection(invocation), nullptr,
                                  "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "NotificationClosed", g_variant_new("(uu)", id, 3u), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// The null entries are the property getter and setter; the interface declares no properties.
const GDBusInterfaceVTable kVTable{on_method_call, nullptr, nullptr, {}};

// GLib calls this before it asks for the name, so the object is in place by the time clients can
// find the server under it.
void on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* server = static_cast<Server*>(data);
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (node) {
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &kVTable,
                                      server, nullptr, &error);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go now.
    g_dbus_node_info_unref(node);
  }
  // Covers both steps: XML that did not parse and a registration that failed.
  if (error) {
    std::cerr << "fake_notification_server: " << error->message << '\n';
    g_error_free(error);
    server->failed = true;
    g_main_loop_quit(server->loop);
  }
}

// std::endl flushes, so a parent process waiting on a pipe sees the word at once.
void on_name_acquired(GDBusConnection*, const gchar*, gpointer) { std::cout << "ready" << std::endl; }

// Runs when the name already has an owner, when it is lost later, and also when no bus connection
// could be made. The connection may be null then, so it is left unused.
void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  auto* server = static_cast<Server*>(data);
  std::cerr << "fake_notification_server: could not own org.freedesktop.Notifications on the session bus\n";
  server->failed = true;
  g_main_loop_quit(server->loop);
}

// g_unix_signal_add delivers the signal through the main loop and not in a raw signal handler, so
// an ordinary GLib call is allowed here.
gboolean on_signal(gpointer data) {
  g_main_loop_quit(static_cast<Server*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fake_notification_server RECEIVED.jsonl\n";
    return 2;
  }
  Server server;
  server.output_path = argv[1];
  // Created empty, so a reader sees the file as soon as the server is ready.
  if (!std::ofstream(server.output_path, std::ios::app)) {
    std::cerr << "fake_notification_server: cannot write " << server.output_path << '\n';
    return 1;
  }
  // The loop must exist before the signal sources and the name request, since their callbacks quit
  // it through server.
  server.loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, on_signal, &server);
  g_unix_signal_add(SIGINT, on_signal, &server);
  // Without DO_NOT_QUEUE a second server would wait in line for the name; with it, on_name_lost
  // ends the program with an error.
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               on_bus_acquired, on_name_acquired, on_name_lost, &server, nullptr);
  g_main_loop_run(server.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(server.loop);
  return server.failed ? 1 : 0;
}
