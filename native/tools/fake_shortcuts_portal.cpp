// Test tool: a desktop portal with the GlobalShortcuts interface, for a private session bus. It
// owns org.freedesktop.portal.Desktop and answers CreateSession and BindShortcuts through Request
// objects and their Response signal. It prints "ready" once it owns the name, and then one line
// per event: "bound SESSION ID TRIGGER", "closed SESSION", "request-closed REQUEST".
//
// Lines on standard input steer it; each is confirmed with "ok LINE" once in effect:
//   answer | deny | cancel | silent | vanish   how the following binds are answered (code 0, 1,
//                                              2, never, or by leaving the bus)
//   activate ID                                Activated for every session that bound ID
//   spoof ID                                   the same signal, sent by another connection
//
//   fake_shortcuts_portal [--without-shortcuts]
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>

namespace {

// Everything here runs on one GLib main loop, whose callbacks share a single Portal. D-Bus calls
// add sessions and requests to it, lines from standard input change its mode or send Activated,
// and a failure sets its flag and stops the loop. A bind stores shortcut ids in the caller's
// session, and activation later searches those ids to find its receivers. The connection is stored
// and the interface exported before standard input is watched, so a command never runs without a
// connection.
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// GDBus checks incoming calls against this description before a handler runs, so the handlers can
// unpack arguments with fixed format strings. Response is not declared, because emitting a signal
// does not consult it.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/></interface>
</node>)xml";

// Read while a BindShortcuts call is handled, so a change affects later binds and leaves an
// unanswered request as it is. CreateSession succeeds in every mode.
enum class Mode { Answer, Deny, Cancel, Silent, Vanish };

struct Session {
  // The creator's unique bus name: a bind must come from it, and Activated is addressed to it.
  std::string owner;
  // Filled only by binds in Answer mode. Being a set, it holds an id bound twice once, so one
  // activation sends one signal for it.
  std::set<std::string> ids;
  // The registration id of the exported session object, needed to unregister it; 0 means none.
  guint object = 0;
};

// The one instance lives on main's stack and reaches each callback as user data. Only the main
// loop's thread touches it, so it needs no lock.
struct Portal {
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = nullptr;
  bool with_shortcuts = true;
  Mode mode = Mode::Answer;
  std::map<std::string, Session> sessions;
  // Requests still waiting for a Response, by object path, with their registration ids. Either
  // respond or the client's Close removes an entry.
  std::map<std::string, guint> requests;
  // Bytes read from standard input that no newline has ended yet.
  std::string input;
  bool failed = false;
};

// Makes a unique bus name fit for an object path, whose elements allow only letters, digits and
// underscores: ":1.42" becomes "1_42".
std::string sender_token(const char* sender) {
  std::string token;
  for (const char* c = sender; *c; ++c) {
    if (*c != ':') token += *c == '.' ? '_' : *c;
  }
  return token;
}

// The looked-up string is borrowed from options, but the result is a copy and outlives it. A
// missing key or a value that is not a string gives the fallback.
std::string option(GVariant* options, const char* key, const std::string& fallback) {
  const char* value = nullptr;
  return g_variant_lookup(options, key, "&s", &value) ? value : fallback;
}

// Serves Close for sessions and requests alike: the interface tells which map to search and the
// path finds the entry. A path with no entry still gets the empty reply.
void on_object_call(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar*, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  if (std::strcmp(interface, "org.freedesktop.portal.Session") == 0) {
    if (auto found = portal->sessions.find(path); found != portal->sessions.end()) {
      // The registration id is stored in the entry, so it must be used before the erase.
      g_dbus_connection_unregister_object(portal->connection, found->second.object);
      portal->sessions.erase(found);
      std::cout << "closed " << path << std::endl;
    }
  } else if (auto found = portal->requests.find(path); found != portal->requests.end()) {
    g_dbus_connection_unregister_object(portal->connection, found->second);
    portal->requests.erase(found);
    std::cout << "request-closed " << path << std::endl;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kObjectVTable{on_object_call, nullptr, nullptr, {}};

std::string add_request(Portal* portal, const char* sender, GVariant* options) {
  // The fallback is built on every call, so the counter also advances when the client supplies a
  // token: after two such calls, a request without one ends in "fake3".
  static unsigned counter = 0;
  auto path = std::string(kPortalPath) + "/request/" + sender_token(sender) + "/" +
              option(options, "handle_token", "fake" + std::to_string(++counter));
  portal->requests[path] = g_dbus_connection_register_object(
      portal->connection, path.c_str(),
      g_dbus_node_info_lookup_interface(portal->node, "org.freedesktop.portal.Request"), &kObjectVTable, portal,
      nullptr, nullptr);
  return path;
}

// Ends a request: the object goes first, then the signal is sent to the caller alone. The request
// string must not be the map's own key, which the erase would free before the signal uses it. A
// floating results value is consumed.
void respond(Portal* portal, const std::string& request, const char* sender, guint32 code, GVariant* results) {
  if (auto found = portal->requests.find(request); found != portal->requests.end()) {
    g_dbus_connection_unregister_object(portal->connection, found->second);
    portal->requests.erase(found);
  }
  g_dbus_connection_emit_signal(portal->connection, sender, request.c_str(), "org.freedesktop.portal.Request",
                                "Response", g_variant_new("(u@a{sv})", code, results), nullptr);
}

void on_shortcuts_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  std::string name = method;
  if (name == "CreateSession") {
    // This child is a new reference, released once both tokens have been copied out of it.
    GVariant* options = g_variant_get_child_value(parameters, 0);
    auto request = add_request(portal, sender, options);
    auto session = std::string(kPortalPath) + "/session/" + sender_token(sender) + "/" +
                   option(options, "session_handle_token", "s");
    g_variant_unref(options);
    portal->sessions[session] =
        Session{sender,
                {},
                g_dbus_connection_register_object(
                    portal->connection, session.c_str(),
                    g_dbus_node_info_lookup_interface(portal->node, "org.freedesktop.portal.Session"), &kObjectVTable,
                    portal, nullptr, nullptr)};
    // The reply goes out before the Response on the same connection, so the caller gets the
    // request handle before the signal for it.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    respond(portal, request, sender, 0, g_variant_new_parsed("{'session_handle': <%s>}", session.c_str()));
    return;
  }
  // GDBus itself rejects methods that the XML does not declare, so this catches one declared there
  // without a branch here.
  if (name != "BindShortcuts") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  const char* session_path = nullptr;
  GVariant* shortcuts = nullptr;
  GVariant* options = nullptr;
  // The "&" strings are borrowed from parameters, while the "@" values are new references,
  // released at the end. The null skips parent_window.
  g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session_path, &shortcuts, nullptr, &options);
  auto session = portal->sessions.find(session_path);
  // A session of another caller is answered exactly like one that does not exist.
  if (session == portal->sessions.end() || session->second.owner != sender) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "no such session of this caller");
  } else {
    auto request = add_request(portal, sender, options);
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      auto trigger = option(properties, "preferred_trigger", "");
      // Printed in every mode, so a test sees the bind even when it is refused. The flush matters
      // in Vanish mode, where _exit would discard buffered output.
      std::cout << "bound " << session_path << ' ' << id << ' ' << trigger << std::endl;
      if (portal->mode == Mode::Answer) {
        session->second.ids.insert(id);
        g_variant_builder_add_parsed(&bound, "(%s, {'description': <%s>, 'trigger_description': <%s>})", id,
                                     option(properties, "description", "").c_str(), trigger.c_str());
      }
      g_variant_unref(properties);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    auto list = g_variant_builder_end(&bound);
    switch (portal->mode) {
      case Mode::Answer:
        // Building the results takes over the floating list, so the pointer is cleared to keep the
        // release below away from it.
        respond(portal, request, sender, 0, g_variant_new_parsed("{'shortcuts': %v}", list));
        list = nullptr;
        break;
      case Mode::Deny:
        // The type prefix is required, since an empty dictionary gives the parser nothing to infer
        // a type from.
        respond(portal, request, sender, 1, g_variant_new_parsed("@a{sv} {}"));
        break;
      case Mode::Cancel:
        respond(portal, request, sender, 2, g_variant_new_parsed("@a{sv} {}"));
        break;
      // The request stays exported and listed, so the client can still Close it and cause a
      // "request-closed" line.
      case Mode::Silent:
        break;
      case Mode::Vanish:
        // Pushes the method reply out before the process ends, so the client holds a request
        // handle whose Response never comes.
        g_dbus_connection_flush_sync(portal->connection, nullptr, nullptr);
        _exit(0);
    }
    // In the modes that did not use the list it is still floating; sinking and then dropping that
    // reference frees it.
    if (list) g_variant_unref(g_variant_ref_sink(list));
  }
  g_variant_unref(shortcuts);
  g_variant_unref(options);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer) {
  return g_variant_new_uint32(1);
}

const GDBusInterfaceVTable kShortcutsVTable{on_shortcuts_call, on_get_property, nullptr, {}};

// The connection passed as from decides which sender the bus puts on the signal; the content is
// the same either way. The timestamp is in milliseconds: a monotonic time of 5000000 µs is sent as
// 5000.
void activate(Portal* portal, GDBusConnection* from, const std::string& id) {
  for (const auto& [path, session] : portal->sessions) {
    if (!session.ids.count(id)) continue;
    g_dbus_connection_emit_signal(
        from, session.owner.c_str(), kPortalPath, kShortcutsInterface, "Activated",
        g_variant_new("(ost@a{sv})", path.c_str(), id.c_str(), static_cast<guint64>(g_get_monotonic_time() / 1000),
                      g_variant_new_parsed("@a{sv} {}")),
        nullptr);
  }
  // Writes the signals out before the caller prints "ok" or drops the connection.
  g_dbus_connection_flush_sync(from, nullptr, nullptr);
}

void run_line(Portal* portal, const std::string& line) {
  static const std::map<std::string, Mode> modes{{"answer", Mode::Answer},
                                                 {"deny", Mode::Deny},
                                                 {"cancel", Mode::Cancel},
                                                 {"silent", Mode::Silent},
                                                 {"vanish", Mode::Vanish}};
  if (auto mode = modes.find(line); mode != modes.end()) {
    portal->mode = mode->second;
  } else if (line.starts_with("activate ")) {
    activate(portal, portal->connection, line.substr(9));
  } else if (line.starts_with("spoof ")) {
    GError* error = nullptr;
    // A separate connection gets its own unique name from the bus, which is what makes the sender
    // differ; the shared session connection would carry the portal's.
    GDBusConnection* other = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!other) {
      std::cout << "error " << error->message << std::endl;
      g_error_free(error);
      return;
    }
    activate(portal, other, line.substr(6));
    g_object_unref(other);
  } else {
    std::cout << "error unknown command " << line << std::endl;
    return;
  }
  std::cout << "ok " << line << std::endl;
}

gboolean on_input(gint fd, GIOCondition, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  char buffer[512];
  auto count = read(fd, buffer, sizeof buffer);
  // End of input and a read error both stop the loop without setting failed, so the exit status is
  // 0.
  if (count <= 0) {
    g_main_loop_quit(portal->loop);
    return G_SOURCE_REMOVE;
  }
  portal->input.append(buffer, static_cast<std::size_t>(count));
  // One read may hold several lines or part of one: "deny\nact" runs "deny" and keeps "act" for
  // the next read.
  for (auto end = portal->input.find('\n'); end != std::string::npos; end = portal->input.find('\n')) {
    auto line = portal->input.substr(0, end);
    portal->input.erase(0, end + 1);
    run_line(portal, line);
  }
  return G_SOURCE_CONTINUE;
}

// GDBus calls this before it requests the name, so the interface is in place by the time clients
// can find the portal.
void on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  portal->connection = connection;
  if (!portal->with_shortcuts) return;
  GError* error = nullptr;
  g_dbus_connection_register_object(connection, kPortalPath,
                                    g_dbus_node_info_lookup_interface(portal->node, kShortcutsInterface),
                                    &kShortcutsVTable, portal, nullptr, &error);
  if (error) {
    std::cerr << "fake_shortcuts_portal: " << error->message << '\n';
    g_error_free(error);
    portal->failed = true;
    g_main_loop_quit(portal->loop);
  }
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  // Commands written earlier wait in the pipe until now. G_IO_HUP also wakes the handler when the
  // writer closes its end.
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, data);
  std::cout << "ready" << std::endl;
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  std::cerr << "fake_shortcuts_portal: could not own org.freedesktop.portal.Desktop on the session bus\n";
  portal->failed = true;
  g_main_loop_quit(portal->loop);
}

// GLib dispatches this from the main loop, not in signal context, so ordinary calls are allowed.
gboolean on_signal(gpointer data) {
  g_main_loop_quit(static_cast<Portal*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  if (argc == 2 && std::strcmp(argv[1], "--without-shortcuts") == 0) {
    portal.with_shortcuts = false;
  } else if (argc != 1) {
    std::cerr << "usage: fake_shortcuts_portal [--without-shortcuts]\n";
    return 2;
  }
  portal.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  portal.loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, on_signal, &portal);
  g_unix_signal_add(SIGINT, on_signal, &portal);
  // Without queueing, a name that is already owned leads to on_name_lost at once instead of a
  // silent wait.
  guint owner =
      g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                     on_bus_acquired, on_name_acquired, on_name_lost, &portal, nullptr);
  g_main_loop_run(portal.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(portal.loop);
  g_dbus_node_info_unref(portal.node);
  return portal.failed ? 1 : 0;
}
