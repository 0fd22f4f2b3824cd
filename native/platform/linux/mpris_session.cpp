/*
 * Finds other programs' media players on the session bus, reads what they play, sends them
 * commands and loads their cover art. Public calls that need the bus go through connection(),
 * which on first use opens it and subscribes to the signals that tell when a player last changed.
 * Calls to players are synchronous and bounded by a timeout, so one that hangs delays its caller
 * but does not block it for good. Two mutexes split the shared state: one guards the bus and its
 * subscriptions, the other the change record that the signal handler writes. Neither is held
 * during a call to a player.
 */
#include "platform/linux/mpris_session.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/linux/gobject_ptr.h"

namespace hushwave::platform::linux_glib {
namespace {

constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
// A player that has not answered by then is treated as gone; one poll never waits longer per call.
constexpr int kCallTimeoutMs = 2000;

// Releases one full reference, such as a call's reply or a looked-up value. A floating variant
// that a call will consume must not be put in a VariantPtr.
struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// Takes over the error and frees it, so any test of its code has to come first. The stripping
// removes the D-Bus error name that GDBus puts in front of a remote message.
std::string take_message(GError* error) {
  if (!error) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

// Reads a text entry from an a{sv} dictionary, whichever of the accepted types the player used. A
// list such as the artists "A" and "B" becomes "A, B"; an empty list, a missing key or another
// type gives nothing.
std::optional<std::string> string_of(GVariant* dict, const char* key) {
  VariantPtr value(g_variant_lookup_value(dict, key, nullptr));
  if (!value) return std::nullopt;
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
    return std::string(g_variant_get_string(value.get(), nullptr));
  }
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    const gchar** items = g_variant_get_strv(value.get(), &count);
    std::string joined;
    for (gsize i = 0; i < count; ++i) joined += (i ? ", " : "") + std::string(items[i]);
    // Only the array is allocated; the strings in it belong to the variant.
    g_free(items);
    if (count > 0) return joined;
  }
  return std::nullopt;
}

std::optional<std::int64_t> integer_of(GVariant* dict, const char* key) {
  VariantPtr value(g_variant_lookup_value(dict, key, nullptr));
  if (!value) return std::nullopt;
  // Players disagree on the type of a length; every integer type is taken, and a double too.
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT64)) return g_variant_get_int64(value.get());
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT64))
    return static_cast<std::int64_t>(g_variant_get_uint64(value.get()));
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value.get());
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value.get());
  // The fraction is cut off: 1500000.7 becomes 1500000.
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_DOUBLE))
    return static_cast<std::int64_t>(g_variant_get_double(value.get()));
  return std::nullopt;
}

// Hushwave's own player (mpris_player_export.cpp), or an instance of it.
bool is_own(const char* name) {
  constexpr std::string_view kOwn = "org.mpris.MediaPlayer2.hushwave";
  std::string_view n = name;
  // An instance suffix starts with a dot, so "hushwave.instance2" is our own while "hushwavefm" is
  // another player. The index is in range, since a name that starts with kOwn without being equal
  // to it is longer.
  return n == kOwn || (n.starts_with(kOwn) && n[kOwn.size()] == '.');
}

// Errors that mean the player is gone or hangs, rather than that it lacks what was asked.
bool player_lost(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

class PixbufArtwork final : public Artwork {
 public:
  explicit PixbufArtwork(GObjectPtr<GdkPixbuf> pixbuf) : pixbuf_(std::move(pixbuf)) {}
  int width() const override { return gdk_pixbuf_get_width(pixbuf_.get()); }
  int height() const override { return gdk_pixbuf_get_height(pixbuf_.get()); }
  // Encodes afresh on each call, whatever format the cover came in.
  Result<std::string> png() const override {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf_.get(), &buffer, &size, "png", &error, nullptr)) {
      return Failure{"the cover could not be encoded: " + take_message(error)};
    }
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
  }

 private:
  GObjectPtr<GdkPixbuf> pixbuf_;
};

// Lets the loader detect the image format from the bytes. Null means they did not form a complete
// image.
GObjectPtr<GdkPixbuf> pixbuf_from_bytes(const guchar* data, gsize size) {
  auto loader = adopt(gdk_pixbuf_loader_new());
  bool written = gdk_pixbuf_loader_write(loader.get(), data, size, nullptr);
  // The loader has to be closed before it is released, even after a failed write, so both results
  // are collected before either is judged. Closing also reports an image that was cut short.
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  // The loader owns the pixbuf and is released on return, so the caller needs a reference of its
  // own.
  return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// "data:[type][;base64],payload"
GObjectPtr<GdkPixbuf> pixbuf_from_data_url(const std::string& url) {
  auto comma = url.find(',');
  if (comma == std::string::npos) return nullptr;
  // Skips the five characters of "data:", which the caller has checked; the comma cannot come
  // before them. For "data:image/png;base64,AAAA" the head is "image/png;base64" and the payload
  // "AAAA".
  std::string head = url.substr(5, comma - 5);
  std::string payload = url.substr(comma + 1);
  if (head.size() >= 7 && head.compare(head.size() - 7, 7, ";base64") == 0) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(payload.c_str(), &size);
    auto pixbuf = size ? pixbuf_from_bytes(bytes, size) : nullptr;
    g_free(bytes);
    return pixbuf;
  }
  // Without the base64 mark the payload is percent-encoded text, as an SVG cover may be. A
  // malformed escape or an encoded zero byte gives null.
  gchar* unescaped = g_uri_unescape_string(payload.c_str(), nullptr);
  if (!unescaped) return nullptr;
  std::string bytes(unescaped);
  g_free(unescaped);
  return pixbuf_from_bytes(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
}

class MprisSession final : public MediaSession {
 public:
  // The subscriptions pass this object to on_signal as a raw pointer, so they must end with it.
  ~MprisSession() override {
    std::lock_guard lock(mutex_);
    if (bus_) {
      for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    }
  }

  // Fails only when the bus or its list of names cannot be had. A player that cannot be read is
  // left out, and Hushwave's own export is skipped so that the program never finds itself.
  Result<std::vector<MediaPlayer>> players() override {
    auto bus = connection();
    if (!bus) return Failure{bus.error()};
    auto names = call(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                      nullptr, G_VARIANT_TYPE("(as)"));
    if (!names) return Failure{names.error()};
    std::vector<MediaPlayer> players;
    GVariantIter* iter = nullptr;
    g_variant_get(names->get(), "(as)", &iter);
    const gchar* name = nullptr;
    // The loop lends each name from the reply, so it is neither freed nor kept; read_player copies
    // it.
    while (g_variant_iter_loop(iter, "&s", &name)) {
      if (!g_str_has_prefix(name, kPrefix) || is_own(name)) continue;
      // A player that goes between the list and its read is simply not there.
      if (auto player = read_player(*bus, name)) players.push_back(std::move(*player));
    }
    g_variant_iter_free(iter);
    return players;
  }

  // Gives the position in seconds, or nothing when the player answers without a usable one. A
  // failure is kept for a player that is gone or hangs, so the caller can tell the two apart.
  Result<std::optional<double>> position(const std::string& bus_name) override {
    auto bus = connection();
    if (!bus) return Failure{bus.error()};
    GError* error = nullptr;
    // Made directly and not through call(), which reduces the error to text: player_lost needs its
    // code.
    VariantPtr reply(g_dbus_connection_call_sync(*bus, bus_name.c_str(), kPath, "org.freedesktop.DBus.Properties",
                                                 "Get", g_variant_new("(ss)", kPlayer, "Position"),
                                                 G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                                                 nullptr, &error));
    if (!reply) {
      if (player_lost(error)) return Failure{take_message(error)};
      g_clear_error(&error);
      return std::optional<double>{};
    }
    VariantPtr value;
    {
      // The value comes wrapped in a variant; unpacking it hands over a reference, which value
      // then owns.
      GVariant* inner = nullptr;
      g_variant_get(reply.get(), "(v)", &inner);
      value.reset(inner);
    }
    // MPRIS counts in microseconds: 90500000 becomes 90.5.
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT64))
      return std::optional<double>(static_cast<double>(g_variant_get_int64(value.get())) / 1e6);
    return std::optional<double>{};
  }

  // Asks the bus daemon, not the player, so the answer does not depend on the player responding.
  std::optional<int> owner_pid(const std::string& bus_name) override {
    auto bus = connection();
    if (!bus) return std::nullopt;
    auto reply = call(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(u)"));
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply->get(), "(u)", &pid);
    return static_cast<int>(pid);
  }

  Status call(const std::string& bus_name, MediaMethod method) override {
    // Indexed by the enum's value, so the names must stay in the order of MediaMethod.
    const char* names[] = {"Play", "Pause", "PlayPause", "Next", "Previous"};
    auto bus = connection();
    if (!bus) return Failure{bus.error()};
    auto reply = call(*bus, bus_name.c_str(), kPath, kPlayer, names[static_cast<int>(method)], nullptr, nullptr);
    if (!reply) return Failure{reply.error()};
    return Status::success();
  }

  Status set_position(const std::string& bus_name, const std::string& track_id, std::int64_t microseconds) override {
    // Checked first because GLib does not accept an invalid object path when it builds the
    // arguments, and the track id comes from another program.
    if (!g_variant_is_object_path(track_id.c_str())) return Failure{"the player's track id is not an object path"};
    auto bus = connection();
    if (!bus) return Failure{bus.error()};
    auto reply = call(*bus, bus_name.c_str(), kPath, kPlayer, "SetPosition",
                      g_variant_new("(ox)", track_id.c_str(), static_cast<gint64>(microseconds)), nullptr);
    if (!reply) return Failure{reply.error()};
    return Status::success();
  }

  // Reads local files and data URLs only. A cover at any other address, or one that cannot be
  // decoded, gives null.
  std::unique_ptr<Artwork> artwork(const std::string& url) override {
    GObjectPtr<GdkPixbuf> pixbuf;
    if (g_str_has_prefix(url.c_str(), "file://")) {
      // Null for a URI that is not a valid local file name; freeing null below does nothing.
      gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
      if (path) pixbuf = adopt(gdk_pixbuf_new_from_file(path, nullptr));
      g_free(path);
    } else if (g_str_has_prefix(url.c_str(), "data:")) {
      pixbuf = pixbuf_from_data_url(url);
    }
    if (!pixbuf) return nullptr;
    return std::make_unique<PixbufArtwork>(std::move(pixbuf));
  }

 private:
  // `args` is floating and consumed.
  static Result<VariantPtr> call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                                 const char* method, GVariant* args, const GVariantType* reply_type) {
    GError* error = nullptr;
    // Without auto-start, a call to a player that has just quit fails and does not launch it
    // again.
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args, reply_type,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (!reply) return Failure{take_message(error)};
    return VariantPtr(reply);
  }

  static Result<VariantPtr> get_all(GDBusConnection* bus, const char* name, const char* interface) {
    return call(bus, name, kPath, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", interface),
                G_VARIANT_TYPE("(a{sv})"));
  }

  // Only the Player interface is required. When the root interface or the owner cannot be read,
  // the fields they would fill stay unset.
  std::optional<MediaPlayer> read_player(GDBusConnection* bus, const char* name) {
    auto player_props = get_all(bus, name, kPlayer);
    if (!player_props) return std::nullopt;
    MediaPlayer player;
    player.bus_name = name;
    // The reply is a tuple holding one dictionary, so the properties are its first child.
    VariantPtr props(g_variant_get_child_value(player_props->get(), 0));
    player.playback_status = string_of(props.get(), "PlaybackStatus").value_or("");
    if (VariantPtr metadata{g_variant_lookup_value(props.get(), "Metadata", G_VARIANT_TYPE("a{sv}"))}) {
      player.title = string_of(metadata.get(), "xesam:title");
      player.artist = string_of(metadata.get(), "xesam:artist");
      player.album = string_of(metadata.get(), "xesam:album");
      player.art_url = string_of(metadata.get(), "mpris:artUrl");
      player.track_id = string_of(metadata.get(), "mpris:trackid");
      player.length_us = integer_of(metadata.get(), "mpris:length");
    }
    if (auto root = get_all(bus, name, kRoot)) {
      VariantPtr root_props(g_variant_get_child_value(root->get(), 0));
      player.identity = string_of(root_props.get(), "Identity");
      player.desktop_entry = string_of(root_props.get(), "DesktopEntry");
    }
    // Signals carry the sender's unique name, such as ":1.42", while the player was listed under
    // its well-known name. The owner lookup joins the two, so that the change record can be
    // searched.
    if (auto owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                          g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"))) {
      const gchar* unique = nullptr;
      g_variant_get(owner->get(), "(&s)", &unique);
      std::lock_guard lock(changes_mutex_);
      auto it = changes_.find(unique);
      // No entry means that no change was seen since the subscriptions began, and last_change
      // stays unset.
      if (it != changes_.end()) player.last_change = it->second;
    }
    return player;
  }

  // The session bus, and from the first use on, the watch on its players' changes.
  Result<GDBusConnection*> connection() {
    // Held while the bus is opened, so that two first callers cannot both subscribe.
    std::lock_guard lock(mutex_);
    if (bus_) return bus_.get();
    GError* error = nullptr;
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus_) return Failure{"No session bus: " + take_message(error)};
    // No sender filter, because players come and go; the object path that players share narrows
    // the signals down.
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_.get(), nullptr, "org.freedesktop.DBus.Properties",
                                                                "PropertiesChanged", kPath, nullptr,
                                                                G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
    return bus_.get();
  }

  // Handles both subscriptions and notes which connection changed last. It runs in the main
  // context that was the default when connection() first ran, possibly while another thread reads
  // players.
  static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer data) {
    auto* self = static_cast<MprisSession*>(data);
    std::string changed;
    if (g_strcmp0(signal, "NameOwnerChanged") == 0) {
      const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
      g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
      // An empty new owner means that the name was given up, which is no change of a running
      // player. A new owner counts as one, so a player that has just started ranks as recent.
      if (!g_str_has_prefix(name, kPrefix) || !*new_owner) return;
      changed = new_owner;
    } else if (sender) {
      changed = sender;
    } else {
      return;
    }
    std::lock_guard lock(self->changes_mutex_);
    // The serial only gives an order, not a time: if A changes, then B, then A again, A ends at 3
    // and B at 2, so A is the latest.
    self->changes_[changed] = ++self->serial_;
  }

  std::mutex mutex_;
  GObjectPtr<GDBusConnection> bus_;
  std::vector<guint> subscriptions_;
  // Separate from mutex_, so that a signal never waits for the bus to be opened.
  std::mutex changes_mutex_;
  std::map<std::string, std::uint64_t> changes_;  // by unique connection name
  std::uint64_t serial_ = 0;
};

}  // namespace

std::unique_ptr<MediaSession> make_mpris_session() { return std::make_unique<MprisSession>(); }

}  // namespace hushwave::platform::linux_glib
