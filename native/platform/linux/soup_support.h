#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/http_client.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/url_vetter.h"

namespace hushwave::platform::linux_soup {

using linux_glib::adopt;
using linux_glib::GObjectPtr;
using linux_glib::retain;

struct GErrorDeleter {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// A C++ callable as the user data of a GIO async call. GIO calls back exactly once, cancelled
// or not, so the box is always reclaimed.
using AsyncDone = std::function<void(GObject* source, GAsyncResult* result)>;
gpointer box_async(AsyncDone done);
void run_async(GObject* source, GAsyncResult* result, gpointer boxed);

// Runs `task` once from the default main context, after the current callback returns.
void run_soon(std::function<void()> task);

struct SendResult {
  GObjectPtr<SoupMessage> message;  // the final response's message
  GObjectPtr<GInputStream> body;
  std::string error;  // set when there is no response
  bool cancelled = false;
};

// Whether a request may go on over a connection to `address` (4 or 16 bytes, network order).
using AddressCheck = std::function<Status(std::span<const std::uint8_t> address)>;

// GET `url`, following redirects here rather than in libsoup so that every target is vetted
// first; a refused target ends the request. Call on the main context's thread.
void send_following_redirects(SoupSession* session, std::string url, const HttpHeaders& headers,
                              GCancellable* cancellable, UrlVetter vet, std::function<void(SendResult)> done);

// The same, and every hop goes over a new connection whose resolved address `check_address`
// approves before anything is sent; a refused address ends the request with its text.
void send_following_redirects(SoupSession* session, std::string url, const HttpHeaders& headers,
                              GCancellable* cancellable, UrlVetter vet, AddressCheck check_address,
                              std::function<void(SendResult)> done);

}  // namespace hushwave::platform::linux_soup
