/*
 * Performs an HTTP GET through libsoup and walks its redirect chain one request at a time.
 * send_following_redirects packs the caller's arguments into one shared Redirecting; send_hop
 * sends a request, and its completion either reports a result or calls send_hop again with the
 * vetted target. When an address check is given, a ConnectionCheck per hop listens to the
 * message's network events and cancels the hop on refusal. A hop ends in one call of `done` or in
 * the next hop, never both.
 */
#include "platform/linux/soup_support.h"

#include <optional>

namespace hushwave::platform::linux_soup {
namespace {

// Ten redirects are followed and the eleventh fails: hops is raised before it is compared, so 11 >
// 10 ends a chain of eleven requests.
constexpr int kMaxRedirects = 10;

// Other 3xx statuses, such as 304, count as final responses and go to the caller with their body.
bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one chain, kept alive by the completion callback of whichever hop is pending.
struct Redirecting {
  GObjectPtr<SoupSession> session;
  HttpHeaders headers;
  GObjectPtr<GCancellable> cancellable;
  UrlVetter vet;
  AddressCheck check_address;
  std::function<void(SendResult)> done;
  int hops = 0;
  // Holds the message from the send to its completion, which moves it out so that the final result
  // can own it.
  GObjectPtr<SoupMessage> current;
};

// One hop's connection check. The hop has its own cancellable, following the caller's, so that a
// refused address stops this request without cancelling anything else of the caller's.
struct ConnectionCheck {
  AddressCheck check;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  GObjectPtr<GCancellable> outer;
  gulong outer_id = 0;
  bool approved = false;  // a connection was checked and let through
  std::optional<std::string> refused;

  // A null caller leaves outer_id at 0. If the caller's cancellable is already cancelled, GLib
  // runs the handler at once and returns 0, so the hop starts out cancelled and there is nothing
  // to disconnect.
  ConnectionCheck(AddressCheck c, GCancellable* caller) : check(std::move(c)), outer(retain(caller)) {
    if (outer) {
      outer_id = g_cancellable_connect(
          outer.get(), G_CALLBACK(+[](GCancellable*, gpointer hop) { g_cancellable_cancel(G_CANCELLABLE(hop)); }),
          cancellable.get(), nullptr);
    }
  }
  ~ConnectionCheck() {
    // The handler holds a bare pointer to this hop's cancellable, so it must be disconnected
    // before the members are released.
    if (outer_id) g_cancellable_disconnect(outer.get(), outer_id);
  }

  // "network-event": each connection attempt carries the resolved address it is about to connect.
  void on_event(GSocketClientEvent event, GIOStream* connection) {
    // Later attempts after a refusal are ignored, so the first refusal's text is the one reported.
    if (event != G_SOCKET_CLIENT_CONNECTING || refused) return;
    GObjectPtr<GSocketAddress> remote;
    if (connection && G_IS_SOCKET_CONNECTION(connection)) {
      remote = adopt(g_socket_connection_get_remote_address(G_SOCKET_CONNECTION(connection), nullptr));
    }
    // Starts out refused, so a connection without a readable IP address fails without the check
    // being asked.
    Status allowed = fail("Refused a connection of unknown kind");
    if (remote && G_IS_INET_SOCKET_ADDRESS(remote.get())) {
      GInetAddress* address = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote.get()));
      // The span points into `remote`'s address and is valid only during this call: 4 bytes for
      // IPv4, 16 for IPv6.
      allowed = check({g_inet_address_to_bytes(address), g_inet_address_get_native_size(address)});
    }
    if (allowed) {
      approved = true;
      return;
    }
    // Store the reason before cancelling: the completion uses it to tell a refusal from the
    // caller's own cancel.
    refused = allowed.error();
    g_cancellable_cancel(cancellable.get());
  }
};

void watch_connections(SoupMessage* message, const std::shared_ptr<ConnectionCheck>& hop) {
  soup_message_add_flags(message, SOUP_MESSAGE_NEW_CONNECTION);  // a reused one was checked for another hop
  // The signal closure owns a heap-allocated shared_ptr, deleted with the closure, so the check
  // stays valid for as long as events can arrive.
  g_signal_connect_data(
      message, "network-event",
      G_CALLBACK(+[](SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data) {
        (*static_cast<std::shared_ptr<ConnectionCheck>*>(data))->on_event(event, connection);
      }),
      new std::shared_ptr<ConnectionCheck>(hop),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ConnectionCheck>*>(data); }, GConnectFlags(0));
}

void send_hop(std::shared_ptr<Redirecting> state, std::string url) {
  auto message = adopt(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  if (!message) {
    // Deferred, so that `done` does not run while the caller is still inside
    // send_following_redirects.
    run_soon([state, url] { state->done({nullptr, nullptr, "Not a valid address: " + url, false}); });
    return;
  }
  // Otherwise libsoup would follow redirects itself and their targets would bypass `vet`.
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  auto* request_headers = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : state->headers) {
    soup_message_headers_replace(request_headers, name.c_str(), value.c_str());
  }
  std::shared_ptr<ConnectionCheck> hop;
  // Without an address check `hop` stays null, and the request uses the caller's cancellable
  // directly.
  if (state->check_address) {
    hop = std::make_shared<ConnectionCheck>(state->check_address, state->cancellable.get());
    watch_connections(message.get(), hop);
  }
  state->current = std::move(message);
  soup_session_send_async(
      state->session.get(), state->current.get(), G_PRIORITY_DEFAULT,
      hop ? hop->cancellable.get() : state->cancellable.get(), run_async,
      box_async([state, url, hop](GObject* source, GAsyncResult* result) {
        auto message = std::move(state->current);
        GError* raw_error = nullptr;
        auto body = adopt(soup_session_send_finish(SOUP_SESSION(source), result, &raw_error));
        GErrorPtr error(raw_error);
        // Must come before the plain failure test, because a refusal arrives as a cancellation
        // error and would be reported as cancelled. A response with no approved connection behind
        // it is refused too.
        if (hop && (hop->refused || (body && !hop->approved))) {
          if (body) g_input_stream_close_async(body.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
          state->done({nullptr, nullptr, hop->refused.value_or("Refused a connection that was not checked"), false});
          return;
        }
        if (!body) {
          bool cancelled = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
          state->done({nullptr, nullptr, error ? error->message : "request failed", cancelled});
          return;
        }
        guint status = soup_message_get_status(message.get());
        const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
        // A redirect status without a Location is treated as the final response.
        if (!is_redirect(status) || !location) {
          state->done({std::move(message), std::move(body), {}, false});
          return;
        }
        // Drop the redirect's own body without blocking the loop.
        g_input_stream_close_async(body.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        if (++state->hops > kMaxRedirects) {
          state->done({nullptr, nullptr, "Too many redirects", false});
          return;
        }
        GError* resolve_error = nullptr;
        // Location may be relative to this hop's address: from path /x/y, "../z" leads to /z.
        char* resolved =
            g_uri_resolve_relative(url.c_str(), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &resolve_error);
        GErrorPtr resolve_guard(resolve_error);
        std::unique_ptr<char, decltype(&g_free)> target(resolved, &g_free);
        if (!target) {
          state->done({nullptr, nullptr, "Redirect refused: unreadable Location", false});
          return;
        }
        // The next hop requests the value `vet` returns, not the text it was given.
        auto vetted = state->vet(target.get());
        if (!vetted) {
          state->done({nullptr, nullptr, "Redirect refused: " + vetted.error(), false});
          return;
        }
        send_hop(state, std::move(vetted).value());
      }));
}

}  // namespace

// Ownership passes through the C pointer to run_async, which takes it back and frees the callable
// after the call.
gpointer box_async(AsyncDone done) { return std::make_unique<AsyncDone>(std::move(done)).release(); }

void run_async(GObject* source, GAsyncResult* result, gpointer boxed) {
  std::unique_ptr<AsyncDone> done(static_cast<AsyncDone*>(boxed));
  (*done)(source, result);
}

void run_soon(std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        // Removing the source makes the task run once; the destroy function then deletes it, and
        // does so too if the source is dropped before running.
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Task>(std::move(task)).release(),
      [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

void send_following_redirects(SoupSession* session, std::string url, const HttpHeaders& headers,
                              GCancellable* cancellable, UrlVetter vet, std::function<void(SendResult)> done) {
  send_following_redirects(session, std::move(url), headers, cancellable, std::move(vet), nullptr, std::move(done));
}

void send_following_redirects(SoupSession* session, std::string url, const HttpHeaders& headers,
                              GCancellable* cancellable, UrlVetter vet, AddressCheck check_address,
                              std::function<void(SendResult)> done) {
  auto state = std::make_shared<Redirecting>(Redirecting{retain(session), headers, retain(cancellable), std::move(vet),
                                                         std::move(check_address), std::move(done), 0, nullptr});
  send_hop(std::move(state), std::move(url));
}

}  // namespace hushwave::platform::linux_soup
