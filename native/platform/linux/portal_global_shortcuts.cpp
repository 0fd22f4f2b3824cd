/*
 * Binds key combinations through the XDG desktop portal and runs a callback when one is pressed.
 * Construction connects to the session bus, checks that the portal has the interface and
 * subscribes to its signals; if that fails, reason_ is set and grab refuses with it. A grab makes
 * two requests, CreateSession and then BindShortcuts, each waiting on a private main context, and
 * stores the session in grabs_. Activated signals, delivered on the context that was the thread
 * default at construction, are matched against grabs_. Once the portal loses its bus name, the
 * grabs are dropped and later ones refused.
 */
#include "platform/linux/portal_global_shortcuts.h"

#include <gio/gio.h>

#include <iostream>
#include <map>
#include <optional>
#include <utility>

#include "platform/linux/gobject_ptr.h"

namespace hushwave::platform::linux_gio {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// The front end recognises this opening as "this desktop has none" and says so in Settings.
const std::string kUnavailable = "Global shortcuts are not available";

// Drops one full reference, so a floating variant has to be sunk before a VariantPtr takes it, as
// request() does.
struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A portal request's answer: its response code and results.
struct Answer {
  // 0 is success; grab treats every other code as a refusal.
  guint32 code = 0;
  VariantPtr results;
};

// Everything one request waits on, filled by callbacks on a private context.
struct Waiting {
  const std::string* owner = nullptr;
  bool answered = false;
  bool vanished = false;
  bool timed_out = false;
  Answer answer;
};

// Gives nothing for a null dict, a missing key or a value that is not a string. "&s" borrows from
// the dict, so the text is copied before the dict can go.
std::optional<std::string> string_in(GVariant* dict, const char* key) {
  const char* value = nullptr;
  if (!dict || !g_variant_lookup(dict, key, "&s", &value)) return std::nullopt;
  return std::string(value);
}

class PortalGlobalShortcuts final : public GlobalShortcuts {
 public:
  explicit PortalGlobalShortcuts(PortalTimeouts timeouts) : timeouts_(timeouts) {
    GError* raw = nullptr;
    connection_ = linux_glib::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!connection_) {
      reason_ = kUnavailable + ": there is no session bus";
      return;
    }
    if (!offers_shortcuts()) {
      reason_ = kUnavailable + " on this desktop: it offers no global shortcuts portal";
      return;
    }
    // Request and session paths carry this connection's unique name with the colon dropped and the
    // dots replaced: ":1.42" becomes "1_42".
    for (const char* c = g_dbus_connection_get_unique_name(connection_.get()); c && *c; ++c) {
      if (*c != ':') sender_token_ += *c == '.' ? '_' : *c;
    }
    // Subscribed on the main context, where presses and the portal's end are handled.
    activated_ =
        g_dbus_connection_signal_subscribe(connection_.get(), kPortalName, kShortcutsInterface, "Activated",
                                           kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);
    // kPortalName filters on the signal's first argument, so only changes of the portal's own
    // owner arrive.
    owner_changed_ = g_dbus_connection_signal_subscribe(
        connection_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, this, nullptr);
  }

  // Unsubscribes first, since both callbacks hold a raw pointer to this object. After the portal
  // has stopped, grabs_ is empty and no session is closed.
  ~PortalGlobalShortcuts() override {
    if (!connection_) return;
    if (activated_) g_dbus_connection_signal_unsubscribe(connection_.get(), activated_);
    if (owner_changed_) g_dbus_connection_signal_unsubscribe(connection_.get(), owner_changed_);
    for (const auto& [combo, bound] : grabs_) close_session(bound.session);
  }

  std::string unavailable_reason() const override { return reason_; }

  // Blocks until both requests are answered. With the default time-outs that can take about a
  // minute: twice 5 s for the call and 25 s for the response. Nothing is stored unless the portal
  // confirms the shortcut.
  Status grab(const KeyCombo& combo, std::function<void()> on_press) override {
    if (!reason_.empty()) return fail(reason_);
    if (grabs_.count(combo)) return fail("The shortcut is already registered");
    // This text is also the shortcut's id, which lists_shortcut and on_activated compare, so it
    // must come out the same for the same combination.
    const auto trigger = portal_trigger(combo);

    // Kept in a variable because the fallback path below needs it again. On the first grab it is
    // "hushwave1", and the request's own handle token is "hushwave2".
    const auto session_token = next_token();
    auto created =
        request("CreateSession", g_variant_new_parsed("({'handle_token': <%s>, 'session_handle_token': <%s>},)",
                                                      next_token().c_str(), session_token.c_str()));
    if (!created) return fail(created.error());
    if (created->code != 0) return fail("The desktop refused a shortcut session for " + trigger);
    // Without a string under "session_handle" the path is put together from the tokens, for
    // example "/org/freedesktop/portal/desktop/session/1_42/hushwave1".
    auto session = string_in(created->results.get(), "session_handle")
                       .value_or(std::string(kPortalPath) + "/session/" + sender_token_ + "/" + session_token);

    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add_parsed(&shortcuts, "(%s, {'description': <%s>, 'preferred_trigger': <%s>})", trigger.c_str(),
                                 ("Hushwave: " + trigger).c_str(), trigger.c_str());
    auto bound = request("BindShortcuts",
                         g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), g_variant_builder_end(&shortcuts), "",
                                       g_variant_new_parsed("{'handle_token': <%s>}", next_token().c_str())));
    if (!bound) {
      // From here on, a failure has to close the session, or the portal would keep one that grabs_
      // does not know. If the portal vanished during the request, owner_ is empty and the call is
      // skipped.
      close_session(session);
      return fail(bound.error());
    }
    if (bound->code != 0) {
      close_session(session);
      // 1: the user declined; 2: the portal ended the request some other way.
      return fail(bound->code == 1 ? "The shortcut " + trigger + " was declined on this desktop"
                                   : "The desktop could not bind the shortcut " + trigger);
    }
    // Code 0 alone does not count as bound; the results must also name this id.
    if (!lists_shortcut(bound->results.get(), trigger)) {
      close_session(session);
      return fail("The desktop did not bind the shortcut " + trigger);
    }
    grabs_[combo] = Bound{session, trigger, std::move(on_press)};
    return {};
  }

  // A combination that is not held is ignored. The session is closed before the erase, because its
  // path lives in the entry.
  void release(const KeyCombo& combo) override {
    auto found = grabs_.find(combo);
    if (found == grabs_.end()) return;
    close_session(found->second.session);
    grabs_.erase(found);
  }

 private:
  struct Bound {
    std::string session;
    std::string id;
    std::function<void()> on_press;
  };

  std::string next_token() { return "hushwave" + std::to_string(++tokens_); }

  // One blocking method call to the portal, limited by timeouts_.call. It returns null on an
  // error, a time-out or a reply of another type; a null reply_type accepts any reply. A floating
  // parameters value is consumed by the call.
  VariantPtr call(const char* path, const char* interface, const char* method, GVariant* parameters,
                  const GVariantType* reply_type, std::string* error_text = nullptr) {
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(connection_.get(), kPortalName, path, interface, method, parameters,
                                                 reply_type, G_DBUS_CALL_FLAGS_NONE,
                                                 static_cast<int>(timeouts_.call.count()), nullptr, &raw));
    ErrorPtr error(raw);
    if (error && error_text) *error_text = error->message;
    return reply;
  }

  // Reading the interface's version shows that the portal has it; the number itself is not used.
  // The call may also start the portal by bus activation, so the owner is asked for afterwards.
  // Signals carry the sender's unique name, not the well-known one, hence owner_.
  bool offers_shortcuts() {
    auto version = call(kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"));
    if (!version) return false;
    GError* raw = nullptr;
    VariantPtr owner(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(timeouts_.call.count()), nullptr, &raw));
    ErrorPtr error(raw);
    if (!owner) return false;
    const char* name = nullptr;
    g_variant_get(owner.get(), "(&s)", &name);
    owner_ = name;
    return true;
  }

  // Calls a method that answers with a Request object, and waits on a private context for that
  // request's Response, the portal's end, or the time-out, whichever comes first.
  Result<Answer> request(const char* method, GVariant* parameters) {
    // Sunk before the call, which would otherwise take the floating reference and leave `owned`
    // with one it does not hold.
    g_variant_ref_sink(parameters);
    VariantPtr owned(parameters);
    const char* token = nullptr;
    // The options are the last argument of both methods: child 0 of CreateSession's one-element
    // tuple, child 3 of BindShortcuts'. The token points into them, so they are released only
    // after the path is built.
    GVariant* options = g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
    g_variant_lookup(options, "handle_token", "&s", &token);
    const std::string expected = std::string(kPortalPath) + "/request/" + sender_token_ + "/" + (token ? token : "");
    g_variant_unref(options);

    // GDBus delivers a signal on the context that was the thread default when it was subscribed.
    // With a private one pushed, the wait below runs only this request's sources, and no key press
    // or other main-loop work is handled in the middle of a grab.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Waiting waiting;
    waiting.owner = &owner_;
    auto subscribe = [&](const std::string& path) {
      return g_dbus_connection_signal_subscribe(connection_.get(), kPortalName, kRequestInterface, "Response",
                                                path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting,
                                                nullptr);
    };
    // Before the call, so an answer that comes at once is not missed.
    guint response = subscribe(expected);
    // A second watch on the portal's name: the constructor's one reports on its own context, which
    // does not run during this wait.
    guint gone = g_dbus_connection_signal_subscribe(connection_.get(), "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                    "NameOwnerChanged", "/org/freedesktop/DBus", kPortalName,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, on_vanished, &waiting, nullptr);
    std::string error;
    auto reply = call(kPortalPath, kShortcutsInterface, method, parameters, G_VARIANT_TYPE("(o)"), &error);
    std::string handle;
    if (reply) {
      const char* path = nullptr;
      g_variant_get(reply.get(), "(&o)", &path);
      handle = path;
      // Portals older than the handle token choose their own path.
      if (handle != expected) {
        g_dbus_connection_signal_unsubscribe(connection_.get(), response);
        response = subscribe(handle);
      }
      // Started after the call has returned, so the waiting time for the response does not include
      // that of the call.
      GSource* timer = g_timeout_source_new(static_cast<guint>(timeouts_.response.count()));
      g_source_set_callback(
          timer,
          [](gpointer data) {
            static_cast<Waiting*>(data)->timed_out = true;
            return G_SOURCE_REMOVE;
          },
          &waiting, nullptr);
      g_source_attach(timer, context);
      while (!waiting.answered && !waiting.vanished && !waiting.timed_out) g_main_context_iteration(context, TRUE);
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    g_dbus_connection_signal_unsubscribe(connection_.get(), response);
    g_dbus_connection_signal_unsubscribe(connection_.get(), gone);
    // Runs what was already queued on the private context, so that nothing left there still refers
    // to `waiting`, a local of this function.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    if (!reply) {
      return fail(kUnavailable + ": the desktop's shortcut portal did not answer (" + error + ")");
    }
    // Looked at before the answer: if both came in, the loss wins, since the session ended with
    // the portal.
    if (waiting.vanished) {
      // The constructor's watch has not run yet; when its signal is delivered later, it finds
      // owner_ empty and does nothing.
      lose_portal();
      return fail(reason_);
    }
    if (waiting.timed_out) {
      // Withdraws whatever the portal is still asking the user.
      call(handle.c_str(), kRequestInterface, "Close", nullptr, nullptr);
      return fail("The desktop's shortcut portal did not answer in time");
    }
    return std::move(waiting.answer);
  }

  // False as well when the results are null or hold no list of the expected type.
  static bool lists_shortcut(GVariant* results, const std::string& id) {
    GVariant* list = results ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
    if (!list) return false;
    bool found = false;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const char* name = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &name, &properties)) {
      found = found || id == name;
      // "@a{sv}" hands out a new reference in each round, while the "&s" name is only borrowed.
      g_variant_unref(properties);
    }
    g_variant_unref(list);
    return found;
  }

  // Without an owner there is nobody to tell: a portal started later would not know this session.
  // A failed call is ignored, so closing never makes release or the destructor fail.
  void close_session(const std::string& session) {
    if (!owner_.empty()) call(session.c_str(), kSessionInterface, "Close", nullptr, nullptr);
  }

  // Reached from request() and from on_owner_changed, for the same event too; the cleared owner_
  // makes the second call a no-op. reason_ is not reset afterwards, so a portal that comes back
  // needs a new object.
  void lose_portal() {
    if (owner_.empty()) return;
    owner_.clear();
    grabs_.clear();
    reason_ = kUnavailable + ": the desktop's shortcut portal stopped";
    std::cerr << "hushwave: " << reason_ << '\n';
  }

  static void on_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    // Only the portal itself answers its requests.
    if (!sender || *waiting->owner != sender || waiting->answered) return;
    // Checked first because g_variant_get requires the value to match its format string.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    // "@a{sv}" gives a full reference, which Answer then owns.
    g_variant_get(parameters, "(u@a{sv})", &waiting->answer.code, &results);
    waiting->answer.results.reset(results);
    waiting->answered = true;
  }

  // The signal carries the name, its old owner and its new one; an empty new owner means that the
  // name is gone.
  static void on_vanished(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    const char* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
    if (!new_owner || !*new_owner) static_cast<Waiting*>(data)->vanished = true;
  }

  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer data) {
    const char* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
    if (!new_owner || !*new_owner) static_cast<PortalGlobalShortcuts*>(data)->lose_portal();
  }

  static void on_activated(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalGlobalShortcuts*>(data);
    // Any client may send this signal; only the portal's counts.
    if (!sender || self->owner_ != sender) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    // The strings are borrowed from the parameters and valid only during this callback; the two
    // nulls skip the timestamp and the options.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    for (const auto& [combo, bound] : self->grabs_) {
      if (bound.session == session && bound.id == id) {
        auto on_press = bound.on_press;  // the handler may release this very grab
        if (on_press) on_press();
        // Leaves at once, because the handler may have changed grabs_ and with it the loop's
        // iterator.
        return;
      }
    }
  }

  PortalTimeouts timeouts_;
  linux_glib::GObjectPtr<GDBusConnection> connection_;
  // Empty as long as grabs are accepted.
  std::string reason_;
  std::string owner_;
  std::string sender_token_;
  guint activated_ = 0;
  guint owner_changed_ = 0;
  unsigned tokens_ = 0;
  std::map<KeyCombo, Bound> grabs_;
};

}  // namespace

// Modifiers come in a fixed order and the key is appended unchanged: Alt and Super with "m" give
// "ALT+LOGO+m".
std::string portal_trigger(const KeyCombo& combo) {
  std::string text;
  if (combo.ctrl) text += "CTRL+";
  if (combo.alt) text += "ALT+";
  if (combo.shift) text += "SHIFT+";
  if (combo.super) text += "LOGO+";
  return text + combo.key;
}

std::shared_ptr<GlobalShortcuts> make_portal_global_shortcuts(PortalTimeouts timeouts) {
  return std::make_shared<PortalGlobalShortcuts>(timeouts);
}

}  // namespace hushwave::platform::linux_gio
