// Test tool: an MPRIS media player for a private session bus. It owns
// org.mpris.MediaPlayer2.NAME, reports one track, and appends every method call it receives as
// one JSON line {"method": ..., "args": [...]} to CALLS. Play, Pause and PlayPause change its
// PlaybackStatus, SetPosition its Position (both signalled where MPRIS signals them). It prints
// "ready" once it owns the name, and exits on SIGTERM or SIGINT.
//
//   test_mpris_player --name NAME --calls CALLS.jsonl [--title T] [--artist A] [--album B]
//       [--length-us N] [--position-us N] [--art-url URL] [--status Playing|Paused|Stopped]
//       [--identity TEXT] [--desktop-entry ID] [--vanish-on METHOD] [--hang-on METHOD]
//
// --vanish-on exits the moment METHOD is called (a player that dies mid-call); --hang-on never
// answers METHOD (a player that hangs). METHOD "Position" stands for a read of that property.
// The player's process id is its own: a test that needs a now-playing pid uses this process's.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/linux/mpris_introspection.h"

namespace {

// Method calls and property reads for both MPRIS interfaces enter through one handler, which
// passes the property calls on to a second. They share one Player, filled from the command line
// before the main loop starts and changed afterwards by the playback calls. A call is logged
// before it is answered, so a client that has its reply can already find the line in the log.
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kTrackId = "/org/hushwave/test/track/1";

struct Player {
  // Command-line values keyed without the leading dashes, such as "length-us".
  std::map<std::string, std::string> options;
  std::string status = "Playing";
  // Moves only when SetPosition names the current track; it does not advance while the status is
  // Playing.
  gint64 position_us = 0;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  bool failed = false;

  // A missing option and one given as an empty text look the same to callers: both return an empty
  // string.
  std::string option(const std::string& key) const {
    auto it = options.find(key);
    return it == options.end() ? std::string() : it->second;
  }
};

// The file is opened for appending and closed again on each call, so the line is written out when
// this returns. The library sorts keys, so a Seek by 5000000 gives
// {"args":[5000000],"method":"Seek"}.
void record(const Player& player, const std::string& method, nlohmann::json args) {
  std::ofstream file(player.option("calls"), std::ios::app);
  file << nlohmann::json{{"method", method}, {"args", std::move(args)}}.dump() << '\n';
}

// The track id is always present, while a field whose option is empty is left out rather than sent
// empty. The result is a floating value that the caller's container takes over.
GVariant* metadata(const Player& p) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(kTrackId));
  if (!p.option("title").empty())
    g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(p.option("title").c_str()));
  if (!p.option("artist").empty()) {
    // option returns a temporary, so this copy keeps the text alive for the pointer array below.
    const std::string artist = p.option("artist");
    // MPRIS defines the artist as a list of strings, so the single name travels as a one-element
    // array.
    const gchar* artists[] = {artist.c_str(), nullptr};
    g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
  }
  if (!p.option("album").empty())
    g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(p.option("album").c_str()));
  if (!p.option("length-us").empty())
    g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(std::atoll(p.option("length-us").c_str())));
  if (!p.option("art-url").empty())
    g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(p.option("art-url").c_str()));
  return g_variant_builder_end(&b);
}

// The new status is stored before the signal goes out, so a client that reads the property in
// response gets the new value. The signal is sent even if the status stays the same.
void status_changed(Player& p, const std::string& status) {
  p.status = status;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(status.c_str()));
  // The null destination broadcasts to every subscriber; the null in the arguments stands for an
  // empty list of invalidated properties.
  g_dbus_connection_emit_signal(p.bus, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", "org.mpris.MediaPlayer2.Player", &changed, nullptr),
                                nullptr);
}

void on_properties_call(Player& p, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);

// The order of the steps decides what a test can observe: a vanishing call leaves no log line,
// while a hanging one is logged but changes no status.
void on_method_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* p = static_cast<Player*>(data);
  std::string name = method;
  // Property calls return here, before the logging, so they never appear in the calls file.
  if (g_strcmp0(interface, "org.freedesktop.DBus.Properties") == 0) {
    on_properties_call(*p, name, parameters, invocation);
    return;
  }
  // Ends the process with neither a log line nor a reply, so the caller sees the player drop off
  // the bus.
  if (name == p->option("vanish-on")) std::_Exit(0);
  nlohmann::json args = nlohmann::json::array();
  if (name == "SetPosition") {
    const gchar* track = nullptr;
    gint64 position = 0;
    g_variant_get(parameters, "(&ox)", &track, &position);
    args = {track, position};
    // A position for some other track is ignored, as MPRIS asks, but the call is still logged and
    // answered.
    if (g_strcmp0(track, kTrackId) == 0) {
      p->position_us = position;
      g_dbus_connection_emit_signal(connection, nullptr, kPath, "org.mpris.MediaPlayer2.Player", "Seeked",
                                    g_variant_new("(x)", position), nullptr);
    }
  } else if (name == "Seek") {
    // The offset is only logged; the stored position stays as it is.
    gint64 offset = 0;
    g_variant_get(parameters, "(x)", &offset);
    args = {offset};
  } else if (name == "OpenUri") {
    const gchar* uri = nullptr;
    g_variant_get(parameters, "(&s)", &uri);
    args = {uri};
  }
  record(*p, name, args);
  if (name == p->option("hang-on")) {
    // Never answered: the caller's time-out must end its wait.
    g_object_ref(invocation);
    return;
  }
  if (name == "Play") status_changed(*p, "Playing");
  if (name == "Pause") status_changed(*p, "Paused");
  if (name == "Stop") status_changed(*p, "Stopped");
  // Only Playing turns into Paused; from Paused or Stopped the call starts playback.
  if (name == "PlayPause") status_changed(*p, p->status == "Playing" ? "Paused" : "Playing");
  // A null value is an empty reply. Calls with no branch above, such as Next, also end here,
  // logged but without effect.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// One property's value; null for a name the interface lacks.
GVariant* property_value(const Player& p, const std::string& interface, const std::string& name) {
  // Only the root interface is matched by name; any other interface falls through to the player
  // properties below.
  if (interface == "org.mpris.MediaPlayer2") {
    if (name == "CanQuit" || name == "CanRaise" || name == "HasTrackList") return g_variant_new_boolean(false);
    if (name == "Identity") return g_variant_new_string(p.option("identity").c_str());
    if (name == "DesktopEntry") return g_variant_new_string(p.option("desktop-entry").c_str());
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }
  if (name == "Position") return g_variant_new_int64(p.position_us);
  if (name == "PlaybackStatus") return g_variant_new_string(p.status.c_str());
  if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate" || name == "Volume")
    return g_variant_new_double(1.0);
  if (name == "Metadata") return metadata(p);
  if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause" || name == "CanSeek" ||
      name == "CanControl")
    return g_variant_new_boolean(true);
  return nullptr;
}

// Properties are answered here rather than by GDBus, so that a read of Position alone (not the
// GetAll that lists it) can vanish or hang.
void on_properties_call(Player& p, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  if (method == "Get") {
    const gchar *interface = nullptr, *name = nullptr;
    g_variant_get(parameters, "(&s&s)", &interface, &name);
    // Checked before the value is looked up, so the process can end or stay silent without having
    // answered the read.
    if (g_strcmp0(name, "Position") == 0) {
      if (p.option("vanish-on") == "Position") std::_Exit(0);
      if (p.option("hang-on") == "Position") {
        g_object_ref(invocation);
        return;
      }
    }
    GVariant* value = property_value(p, interface, name);
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownProperty", name);
      return;
    }
    // The "v" wraps the value in a variant and takes over its floating reference.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  } else if (method == "GetAll") {
    const gchar* interface = nullptr;
    g_variant_get(parameters, "(&s)", &interface);
    // Names in these two lists must be known to property_value: its null for an unknown name would
    // go straight into the builder.
    const char* root[] = {
        "CanQuit", "CanRaise", "HasTrackList", "Identity", "DesktopEntry", "SupportedUriSchemes", "SupportedMimeTypes"};
    const char* player[] = {"PlaybackStatus", "Rate",        "Metadata",  "Volume",        "Position",
                            "MinimumRate",    "MaximumRate", "CanGoNext", "CanGoPrevious", "CanPlay",
                            "CanPause",       "CanSeek",     "CanControl"};
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
    bool is_root = g_strcmp0(interface, "org.mpris.MediaPlayer2") == 0;
    // The arrays differ in length, so both are copied into vectors to give the conditional one
    // type. The vectors hold pointers to string literals, and the chosen one lives until the loop
    // ends.
    for (const char* name : is_root ? std::vector<const char*>(std::begin(root), std::end(root))
                                    : std::vector<const char*>(std::begin(player), std::end(player))) {
      g_variant_builder_add(&all, "{sv}", name, property_value(p, interface, name));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
  } else {
    // Of the standard property methods this leaves Set, which is refused whichever property it
    // names.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.PropertyReadOnly",
                                               "the test player's properties are read-only");
  }
}

// With no property functions here, GDBus hands the Properties calls for these interfaces to
// on_method_call, which relies on that to see them.
const GDBusInterfaceVTable kVTable{on_method_call, nullptr, nullptr, {}};

void on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* p = static_cast<Player*>(data);
  p->bus = connection;
  GError* error = nullptr;
  GDBusNodeInfo* node =
      g_dbus_node_info_new_for_xml(hushwave::platform::linux_glib::mpris_introspection("read").c_str(), &error);
  // Exports the first two described interfaces on the same path, stopping at the first error; a
  // description that failed to parse skips the loop.
  for (int i = 0; node && i < 2 && !error; ++i)
    g_dbus_connection_register_object(connection, kPath, node->interfaces[i], &kVTable, p, nullptr, &error);
  // Each registration keeps its own reference to its interface description, so the parsed tree can
  // go now.
  if (node) g_dbus_node_info_unref(node);
  // Reached for a parse error as well as a failed registration; either way main returns 1.
  if (error) {
    std::cerr << "test_mpris_player: " << error->message << '\n';
    g_error_free(error);
    p->failed = true;
    g_main_loop_quit(p->loop);
  }
}

// GDBus exports the objects before it acquires the name, so a client that waits for this line can
// call at once. The flush gets it through a pipe without delay.
void on_name_acquired(GDBusConnection*, const gchar*, gpointer) { std::cout << "ready" << std::endl; }

// Also called when the session bus cannot be reached, or when the name is taken away later.
void on_name_lost(GDBusConnection*, const gchar* name, gpointer data) {
  auto* p = static_cast<Player*>(data);
  std::cerr << "test_mpris_player: could not own " << name << '\n';
  p->failed = true;
  g_main_loop_quit(p->loop);
}

gboolean on_signal(gpointer data) {
  g_main_loop_quit(static_cast<Player*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  Player player;
  // Arguments are read in pairs, and a repeated option keeps its last value. Unknown names are
  // stored without complaint.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key.rfind("--", 0) != 0) break;
    player.options[key.substr(2)] = argv[i + 1];
  }
  // Options come in pairs after the program name, so a complete command line has an odd argc: name
  // and calls alone make 5. An even count means an option lacks its value.
  if (player.option("name").empty() || player.option("calls").empty() || argc % 2 == 0) {
    std::cerr << "usage: test_mpris_player --name NAME --calls CALLS.jsonl [--title T] [--artist A] [--album B]\n"
                 "  [--length-us N] [--position-us N] [--art-url URL] [--status S] [--identity TEXT]\n"
                 "  [--desktop-entry ID] [--vanish-on METHOD] [--hang-on METHOD]\n";
    return 2;
  }
  // The text is used as given and reported as PlaybackStatus without a check against the three
  // MPRIS values.
  if (!player.option("status").empty()) player.status = player.option("status");
  // Without the option the text is empty, which atoll turns into 0.
  player.position_us = std::atoll(player.option("position-us").c_str());
  // Created empty, so a reader sees the file as soon as the player is ready.
  if (!std::ofstream(player.option("calls"), std::ios::app)) {
    std::cerr << "test_mpris_player: cannot write " << player.option("calls") << '\n';
    return 1;
  }
  player.loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, on_signal, &player);
  g_unix_signal_add(SIGINT, on_signal, &player);
  std::string bus_name = "org.mpris.MediaPlayer2." + player.option("name");
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               on_bus_acquired, on_name_acquired, on_name_lost, &player, nullptr);
  // Blocks until a signal, a lost name or a failed export stops the loop; the last two set failed,
  // which becomes the exit status.
  g_main_loop_run(player.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(player.loop);
  return player.failed ? 1 : 0;
}
