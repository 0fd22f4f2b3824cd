/*
 * Publishes Hushwave as an MPRIS media player on the session bus, so that the desktop's media
 * controls can show and steer it. State flows outwards through set_state, which stores the new
 * state and signals the properties that changed; property reads are answered from that same stored
 * state. Commands flow inwards through the GDBus handlers, which turn permitted ones into named
 * actions for the callback given to start. GDBus runs the handlers in the main context that was
 * the thread's default at start, and the state has no lock, so set_state belongs on that same
 * thread.
 */
#include "platform/linux/mpris_player_export.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "platform/linux/gobject_ptr.h"
#include "platform/linux/mpris_introspection.h"

namespace hushwave::platform::linux_glib {
namespace {

constexpr const char* kBusName = "org.mpris.MediaPlayer2.hushwave";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

class MprisPlayerExport final : public MediaPlayerExport {
 public:
  // The registered objects carry a raw pointer to this one, so they must be unregistered before it
  // goes. The name is given up first, while the objects can still answer.
  ~MprisPlayerExport() override {
    if (owner_id_) g_bus_unown_name(owner_id_);
    for (guint id : objects_) g_dbus_connection_unregister_object(bus_.get(), id);
  }

  // A second call after a success only replaces the callback. After a failure bus_ is still unset,
  // so a later call tries everything again.
  Status start(std::function<void(const ExportedPlayerAction&)> on_action) override {
    on_action_ = std::move(on_action);
    if (bus_) return Status::success();
    GError* error = nullptr;
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) return Failure{"No session bus for the desktop's media controls: " + message(error)};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(mpris_introspection("readwrite").c_str(), &error);
    if (!node) return Failure{message(error)};
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, on_set_property, {}};
    // Kept in a local until both interfaces are registered, so a failure on the second removes the
    // first and leaves the members untouched.
    std::vector<guint> objects;
    for (int i = 0; i < 2 && !error; ++i) {
      guint id =
          g_dbus_connection_register_object(bus.get(), kPath, node->interfaces[i], &vtable, this, nullptr, &error);
      if (id) objects.push_back(id);
    }
    // Each registration holds its own reference to its interface description, so the parsed node
    // can go now.
    g_dbus_node_info_unref(node);
    if (error) {
      for (guint id : objects) g_dbus_connection_unregister_object(bus.get(), id);
      return Failure{"The media player could not be published: " + message(error)};
    }
    bus_ = std::move(bus);
    objects_ = std::move(objects);
    // The newest Hushwave answers the desktop: one that is still closing gives the name up.
    const auto flags =
        static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT | G_BUS_NAME_OWNER_FLAGS_REPLACE);
    // The name is claimed last: a client that sees it appear finds the objects already in place.
    owner_id_ = g_bus_own_name_on_connection(bus_.get(), kBusName, flags, nullptr, on_name_lost, nullptr, nullptr);
    return Status::success();
  }

  // Works before start too: the state is stored and nothing is signalled, and clients that connect
  // later read the current values.
  void set_state(const ExportedPlayerState& next) override {
    // A new title or artist counts as a new track and gets a new id. Going from no title to a
    // first song gives track 1, the next song track 2; a change of cover alone keeps the id.
    if (next.title != state_.title || next.artist != state_.artist) ++track_;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    auto old = state_;
    // Stored before the list is built, because player_property reads state_; the other way round
    // would announce the old values.
    state_ = next;
    auto add = [&](const char* name) { g_variant_builder_add(&changed, "{sv}", name, player_property(name)); };
    if (old.playback_status != next.playback_status) add("PlaybackStatus");
    if (old.title != next.title || old.artist != next.artist || old.art_url != next.art_url) add("Metadata");
    if (old.volume != next.volume) add("Volume");
    if (old.can_go_next != next.can_go_next) add("CanGoNext");
    if (old.can_go_previous != next.can_go_previous) add("CanGoPrevious");
    if (old.can_play != next.can_play) add("CanPlay");
    if (old.can_pause != next.can_pause) add("CanPause");
    GVariant* properties = g_variant_builder_end(&changed);
    if (!bus_ || g_variant_n_children(properties) == 0) {
      // The built variant is floating. Taking the reference and releasing it frees it, as no
      // signal is there to consume it.
      g_variant_unref(g_variant_ref_sink(properties));
      return;
    }
    // A null destination broadcasts the signal. The trailing empty array is the list of
    // invalidated properties: each change is sent with its value, so no client has to read it
    // back.
    g_dbus_connection_emit_signal(
        bus_.get(), nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(s@a{sv}@as)", "org.mpris.MediaPlayer2.Player", properties, g_variant_new_strv(nullptr, 0)),
        nullptr);
  }

 private:
  // Frees the error, so the caller must not use it afterwards; null gives a generic text.
  static std::string message(GError* error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
  }

  static void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    std::cerr << "[media] another program owns " << kBusName << "; the desktop's media controls reach it instead\n";
  }

  // Without a title, the track id is the path MPRIS reserves for no track, and title and artist
  // are left out.
  GVariant* metadata() const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    std::string track = state_.title.empty() ? kNoTrack : "/app/hushwave/track/" + std::to_string(track_);
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(track.c_str()));
    if (!state_.title.empty()) {
      g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(state_.title.c_str()));
      // MPRIS wants a list of artists. An unknown artist becomes an empty list, not a list with an
      // empty name.
      const gchar* artists[] = {state_.artist.c_str(), nullptr};
      g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, state_.artist.empty() ? 0 : 1));
    }
    if (state_.art_url)
      g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(state_.art_url->c_str()));
    return g_variant_builder_end(&b);
  }

  // Returns a floating value for its caller to consume, or null for an unknown name. Rate and both
  // its limits are 1.0, so clients offer no speed control, and Position stays 0 because no seeking
  // is offered.
  GVariant* player_property(std::string_view name) const {
    if (name == "PlaybackStatus") return g_variant_new_string(state_.playback_status.c_str());
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return g_variant_new_double(1.0);
    if (name == "Metadata") return metadata();
    if (name == "Volume") return g_variant_new_double(state_.volume);
    if (name == "Position") return g_variant_new_int64(0);
    if (name == "CanGoNext") return g_variant_new_boolean(state_.can_go_next);
    if (name == "CanGoPrevious") return g_variant_new_boolean(state_.can_go_previous);
    if (name == "CanPlay") return g_variant_new_boolean(state_.can_play);
    if (name == "CanPause") return g_variant_new_boolean(state_.can_pause);
    if (name == "CanSeek") return g_variant_new_boolean(false);
    if (name == "CanControl") return g_variant_new_boolean(true);
    return nullptr;
  }

  static GVariant* root_property(std::string_view name) {
    if (name == "CanQuit" || name == "CanRaise" || name == "HasTrackList") return g_variant_new_boolean(false);
    if (name == "Identity") return g_variant_new_string("Hushwave");
    if (name == "DesktopEntry") return g_variant_new_string("hushwave");
    if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  void act(std::string action, std::optional<double> volume = std::nullopt) {
    if (on_action_) on_action_(ExportedPlayerAction{std::move(action), volume});
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                             GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<MprisPlayerExport*>(data);
    std::string_view name = method;
    const auto& s = self->state_;
    // A method whose Can* is false has no effect, as MPRIS asks.
    if (name == "Play" && s.can_play) self->act("play");
    if (name == "Pause" && s.can_pause) self->act("pause");
    // What PlayPause would do decides which permission counts: pausing while "Playing", starting
    // in any other status.
    if (name == "PlayPause" && (s.playback_status == "Playing" ? s.can_pause : s.can_play)) self->act("playPause");
    // MPRIS has no CanStop property, so Stop is passed on whatever the state.
    if (name == "Stop") self->act("stop");
    if (name == "Next" && s.can_go_next) self->act("next");
    if (name == "Previous" && s.can_go_previous) self->act("previous");
    // Raise, Quit, Seek, SetPosition and OpenUri have no effect: their Can* are false.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Null tells GDBus that the read failed, and then the error must be set.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                   const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<MprisPlayerExport*>(data);
    GVariant* value =
        g_strcmp0(interface, "org.mpris.MediaPlayer2") == 0 ? root_property(property) : self->player_property(property);
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return value;
  }

  // The stored volume is not touched here. The action goes to the callback, and the property
  // changes once set_state brings the new value.
  static gboolean on_set_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                  GVariant* value, GError** error, gpointer data) {
    auto* self = static_cast<MprisPlayerExport*>(data);
    if (g_strcmp0(property, "Volume") != 0 || !g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s cannot be set", property);
      return FALSE;
    }
    // A NaN would pass through the clamp below unchanged, so values that are not finite are
    // refused first. After that 1.5 becomes 1.0 and -0.2 becomes 0.0.
    double volume = g_variant_get_double(value);
    if (!std::isfinite(volume)) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "Volume must be a finite number");
      return FALSE;
    }
    // MPRIS clamps a negative volume to 0; above 1 the page has nothing to give.
    self->act("setVolume", std::clamp(volume, 0.0, 1.0));
    return TRUE;
  }

  // Set only once both interfaces are registered, so a non-null bus also means that the player is
  // published.
  GObjectPtr<GDBusConnection> bus_;
  std::vector<guint> objects_;
  guint owner_id_ = 0;
  std::function<void(const ExportedPlayerAction&)> on_action_;
  ExportedPlayerState state_;
  std::uint64_t track_ = 0;
};

}  // namespace

std::unique_ptr<MediaPlayerExport> make_mpris_player_export() { return std::make_unique<MprisPlayerExport>(); }

}  // namespace hushwave::platform::linux_glib
