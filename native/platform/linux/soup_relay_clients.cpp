/*
 * Accepts connections on a loopback port, hands each admitted one to libsoup's server and keeps a
 * record of it until the connection object is gone. admit applies the connection limit and arms a
 * one-shot timer; track later ties a request to the record of the connection it came in on. From
 * there either response_started stops the timer for good, or expire shuts the socket down and runs
 * the request's abort callback. The records have no lock, since all of this belongs on the main
 * loop.
 */
#include "platform/linux/soup_relay_clients.h"

#include <algorithm>

namespace hushwave::platform::linux_soup {
namespace {

// "address:port" of a socket address; the same text for the same peer from GIO and libsoup.
std::string peer_text(GSocketAddress* address) {
  // No address, or one that is not an IP address, gives an empty text.
  if (!address || !G_IS_INET_SOCKET_ADDRESS(address)) return {};
  auto* inet = G_INET_SOCKET_ADDRESS(address);
  std::unique_ptr<char, decltype(&g_free)> host(g_inet_address_to_string(g_inet_socket_address_get_address(inet)),
                                                &g_free);
  return std::string(host.get()) + ":" + std::to_string(g_inet_socket_address_get_port(inet));
}

// Carried by the "wrote-headers" handler. The message may outlast both the record and the whole
// RelayClients, hence an id to look up instead of a Client pointer, and a weak reference.
struct StartWatch {
  std::weak_ptr<RelayClients> clients;
  std::uint64_t id;
};

}  // namespace

RelayClients::RelayClients(SoupServer* server, RelayLimits limits) : server_(retain(server)), limits_(limits) {
  incoming_id_ = g_signal_connect(service_.get(), "incoming", G_CALLBACK(&RelayClients::on_incoming), this);
}

RelayClients::~RelayClients() {
  g_signal_handler_disconnect(service_.get(), incoming_id_);
  g_socket_service_stop(service_.get());
  g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  // Timers and weak references carry raw pointers to these records, and libsoup may hold the
  // connections for longer, so both are undone before the records go.
  for (auto& client : clients_) {
    if (client->timer) g_source_remove(client->timer);
    g_object_weak_unref(G_OBJECT(client->connection), on_connection_gone, client.get());
  }
}

Result<int> RelayClients::listen() {
  auto loopback = adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  // Port 0 lets the kernel pick a free port; raw_effective then tells which one it was.
  auto wanted = adopt(g_inet_socket_address_new(loopback.get(), 0));
  GSocketAddress* raw_effective = nullptr;
  GError* raw_error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), wanted.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &raw_effective, &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "cannot listen on 127.0.0.1");
  }
  auto effective = adopt(raw_effective);
  g_socket_service_start(service_.get());
  return static_cast<int>(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective.get())));
}

gboolean RelayClients::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  static_cast<RelayClients*>(self)->admit(connection);
  return TRUE;
}

void RelayClients::admit(GSocketConnection* connection) {
  // With a limit of 8, a ninth connection is closed while eight are recorded. A place frees up
  // when a connection object goes away, not when its response ends.
  if (clients_.size() >= static_cast<std::size_t>(limits_.max_connections)) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return;
  }
  auto local = adopt(g_socket_connection_get_local_address(connection, nullptr));
  auto remote = adopt(g_socket_connection_get_remote_address(connection, nullptr));
  auto client = std::make_unique<Client>(Client{this, next_id_++, connection, peer_text(remote.get()), 0, nullptr});
  Client* raw = client.get();
  g_object_weak_ref(G_OBJECT(connection), on_connection_gone, raw);
  // The timer runs from the accept and not from the first request, so a client that connects and
  // sends nothing is caught too.
  raw->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limits_.idle_timeout.count()),
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Client*>(data);
        // Returning G_SOURCE_REMOVE already removes the source; a stale id here would make forget
        // remove it a second time.
        c->timer = 0;
        c->owner->expire(c);
        return G_SOURCE_REMOVE;
      },
      raw, nullptr);
  // Recorded before the hand-over, so whatever happens to the connection during that call finds
  // its record in place.
  clients_.push_back(std::move(client));
  GError* raw_error = nullptr;
  if (!soup_server_accept_iostream(server_.get(), G_IO_STREAM(connection), local.get(), remote.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  }
}

// The connection goes when libsoup lets go of it: that is when it stops counting.
void RelayClients::on_connection_gone(gpointer client, GObject*) {
  auto* c = static_cast<Client*>(client);
  c->owner->forget(c);
}

void RelayClients::forget(Client* client) {
  // A timer left running would fire with a pointer to the erased record.
  if (client->timer) g_source_remove(client->timer);
  std::erase_if(clients_, [client](const auto& c) { return c.get() == client; });
}

// Shutting the socket down makes libsoup see the end of the connection and close it itself.
void RelayClients::expire(Client* client) {
  g_socket_shutdown(g_socket_connection_get_socket(client->connection), TRUE, TRUE, nullptr);
  // The callback runs from a local, so it no longer depends on the record it came from.
  if (auto abort = std::move(client->abort)) abort();
}

void RelayClients::track(SoupServerMessage* message, std::function<void()> abort) {
  auto peer = peer_text(soup_server_message_get_remote_address(message));
  // The newest record is tried first and closed connections are passed over, because a client port
  // can be used again while an older connection from it is still recorded.
  auto found = std::find_if(clients_.rbegin(), clients_.rend(), [&](const auto& c) {
    return c->peer == peer && !g_io_stream_is_closed(G_IO_STREAM(c->connection));
  });
  // A timer of 0 has fired already or was stopped by an earlier response, so nothing is left to
  // guard.
  if (found == clients_.rend() || !(*found)->timer) return;
  (*found)->abort = std::move(abort);
  g_signal_connect_data(
      message, "wrote-headers", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
        auto* watch = static_cast<StartWatch*>(data);
        if (auto clients = watch->clients.lock()) clients->response_started(watch->id);
      }),
      new StartWatch{weak_from_this(), (*found)->id},
      [](gpointer data, GClosure*) { delete static_cast<StartWatch*>(data); }, GConnectFlags(0));
}

void RelayClients::response_started(std::uint64_t id) {
  for (auto& client : clients_) {
    if (client->id != id) continue;
    // The id is cleared as the source goes, so forget and the destructor do not remove it again.
    if (client->timer) g_source_remove(std::exchange(client->timer, 0));
    // With the timer gone expire cannot run, so whatever the callback captured is let go now.
    client->abort = nullptr;
  }
}

}  // namespace hushwave::platform::linux_soup
