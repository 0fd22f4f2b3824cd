/*
 * Registers system-wide shortcuts by grabbing keys on the X root window, and finds their presses
 * through a GDK event filter on that window. A combo is turned into a keycode and modifier mask,
 * the key of the map that grab() fills and on_event() searches. Outside an X11 session the object
 * exists but grabs nothing.
 */
#include "platform/linux/x11_global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <map>

// Xlib's own Status macro would hide hushwave::Status.
#undef Status

namespace hushwave::platform::linux_gtk {
namespace {

// The lock modifiers a grab must ignore: CapsLock (Lock) and NumLock (Mod2 on common layouts).
constexpr std::array<unsigned, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Yields only the four bits that on_event() keeps from an event; the two must agree or no press is
// found.
unsigned modifier_mask(const KeyCombo& combo) {
  return (combo.ctrl ? ControlMask : 0u) | (combo.shift ? ShiftMask : 0u) | (combo.alt ? Mod1Mask : 0u) |
         (combo.super ? Mod4Mask : 0u);
}

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  X11GlobalShortcuts() {
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
      display_ = display;
      root_ = gdk_get_default_root_window();
      gdk_window_add_filter(root_, on_event, this);
    }
  }

  ~X11GlobalShortcuts() override {
    if (!display_) return;
    for (const auto& [key, grab] : grabs_) ungrab(key);
    gdk_window_remove_filter(root_, on_event, this);
  }

  std::string unavailable_reason() const override {
    if (display_) return {};
    return "Global shortcuts are not available on this desktop (only on X11 sessions)";
  }

  Status grab(const KeyCombo& combo, std::function<void()> on_press) override {
    if (!display_) return fail(unavailable_reason());
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    KeySym symbol = XStringToKeysym(combo.key.c_str());
    // 0 stands both for a name X does not know and for a symbol that no key produces.
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x, symbol);
    if (code == 0) return fail("The key \"" + combo.key + "\" is not on this keyboard");
    const Key key{code, modifier_mask(combo)};
    // Compared by keycode, so "a" and "A", being on one key, clash under the same modifiers.
    if (grabs_.count(key)) return fail("The shortcut is already registered");
    // A refused grab comes back as an asynchronous X error. Popping the trap waits for the server,
    // so the refusal shows here and not in GDK's default handler, which would end the program.
    gdk_x11_display_error_trap_push(display_);
    for (unsigned locks : kLockVariants) {
      // X matches modifiers exactly, so each lock state needs its own grab.
      XGrabKey(x, key.code, key.modifiers | locks, GDK_WINDOW_XID(root_), False, GrabModeAsync, GrabModeAsync);
    }
    if (gdk_x11_display_error_trap_pop(display_) != 0) {
      // Some of the four grabs may have succeeded; all are given back.
      ungrab(key);
      return fail("The shortcut is taken by another application");
    }
    grabs_[key] = Grab{combo, std::move(on_press)};
    return {};
  }

  // Searches by combo, not keycode, so a grab is found even if the keyboard layout has changed
  // since.
  void release(const KeyCombo& combo) override {
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
      if (it->second.combo == combo) {
        ungrab(it->first);
        grabs_.erase(it);
        return;
      }
    }
  }

 private:
  struct Key {
    KeyCode code;
    unsigned modifiers;
    auto operator<=>(const Key&) const = default;
  };
  struct Grab {
    KeyCombo combo;
    std::function<void()> on_press;
  };

  void ungrab(const Key& key) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    gdk_x11_display_error_trap_push(display_);
    for (unsigned locks : kLockVariants) XUngrabKey(x, key.code, key.modifiers | locks, GDK_WINDOW_XID(root_));
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11GlobalShortcuts*>(data);
    auto* event = static_cast<XEvent*>(native);
    // Only the press toggles; the release of the same keys is dropped.
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    // Drops lock and mouse button bits: Ctrl with NumLock is 4 | 16 = 20 and becomes 4, as stored.
    const unsigned modifiers = event->xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
    auto found = self->grabs_.find(Key{static_cast<KeyCode>(event->xkey.keycode), modifiers});
    if (found == self->grabs_.end()) return GDK_FILTER_CONTINUE;
    if (event->type == KeyPress) {
      // The passive grab turned active with this press; ended now, focus can go to a window the
      // handler shows instead of coming back to it only when the keys are let go.
      XUngrabKeyboard(event->xkey.display, event->xkey.time);
      // Sends the ungrab now; otherwise it could wait in Xlib's buffer while the handler runs.
      XFlush(event->xkey.display);
    }
    if (event->type == KeyPress && found->second.on_press) {
      auto on_press = found->second.on_press;  // the handler may release this very grab
      on_press();
    }
    return GDK_FILTER_REMOVE;
  }

  // Null outside X11, which the other methods test before they use root_.
  GdkDisplay* display_ = nullptr;
  GdkWindow* root_ = nullptr;
  std::map<Key, Grab> grabs_;
};

}  // namespace

std::shared_ptr<GlobalShortcuts> make_x11_global_shortcuts() { return std::make_shared<X11GlobalShortcuts>(); }

}  // namespace hushwave::platform::linux_gtk
