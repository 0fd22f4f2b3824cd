/*
 * Lists the windows that the window manager publishes on the root window, with title and process
 * id where a window states them. A call opens a connection, looks up the atoms it needs, reads the
 * client list and then asks each window for two properties, one round trip at a time. Nothing is
 * kept between calls.
 */
#include "platform/linux/x11_desktop_windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace hushwave::platform::linux_x11 {
namespace {

// XCB rather than Xlib: its errors come back per request, so a window that goes while it is read
// needs no process-wide error handler beside GTK's.
struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct Freer {
  void operator()(void* p) const { std::free(p); }
};
using Reply = std::unique_ptr<xcb_get_property_reply_t, Freer>;

// Creates the atom if the server does not know it yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  std::unique_ptr<xcb_intern_atom_reply_t, Freer> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Null when the request fails or the type differs from the one asked for. With the ANY type, a
// property that does not exist still gives a reply, of format 0, so callers check the format. The
// length is in 32-bit units: at most 65536 ids.
Reply property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  Reply reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1u << 16), nullptr));
  if (reply && type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type) reply.reset();
  return reply;
}

class X11DesktopWindows final : public DesktopWindows {
 public:
  Result<std::vector<DesktopWindow>> list() override {
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(xcb_connect(nullptr, &screen_number));
    if (!connection || xcb_connection_has_error(connection.get())) return Failure{"no X display"};
    auto* c = connection.get();
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Walks to the display's default screen: ":0.1" takes one step.
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return Failure{"no X screen"};
    xcb_atom_t client_list = atom(c, "_NET_CLIENT_LIST");
    xcb_atom_t wm_name = atom(c, "_NET_WM_NAME");
    xcb_atom_t wm_pid = atom(c, "_NET_WM_PID");
    xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    // Window managers write it as WINDOW; any list of 32-bit ids is read alike.
    auto clients = property(c, screens.data->root, client_list, XCB_GET_PROPERTY_TYPE_ANY);
    if (!clients || clients->format != 32) return Failure{"the window manager keeps no client list"};
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
    // The length is in bytes, so 12 bytes hold 3 ids.
    int count = xcb_get_property_value_length(clients.get()) / 4;
    std::vector<DesktopWindow> windows;
    for (int i = 0; i < count; ++i) {
      DesktopWindow entry;
      // A window may close after the list was read; its replies are then null and the entry stays
      // in the list with its fields unset.
      if (auto title = property(c, ids[i], wm_name, utf8); title && title->format == 8) {
        entry.title.assign(static_cast<const char*>(xcb_get_property_value(title.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(title.get())));
      }
      if (auto pid = property(c, ids[i], wm_pid, XCB_ATOM_CARDINAL);
          pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
        entry.pid = static_cast<int>(*static_cast<const uint32_t*>(xcb_get_property_value(pid.get())));
      }
      windows.push_back(std::move(entry));
    }
    return windows;
  }
};

}  // namespace

std::unique_ptr<DesktopWindows> make_x11_desktop_windows() { return std::make_unique<X11DesktopWindows>(); }

}  // namespace hushwave::platform::linux_x11
