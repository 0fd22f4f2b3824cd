#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/linux/soup_support.h"
#include "platform/stream_relay.h"

namespace hushwave::platform::linux_soup {

// The relay's own accept loop in front of its SoupServer, because libsoup 3 bounds neither how
// many connections a client holds nor how long one may sit silent. Beyond `max_connections`, a new
// connection is closed unanswered; a connection whose response has not started within
// `idle_timeout` is shut down. A response that has started is never cut. Main loop thread only.
class RelayClients : public std::enable_shared_from_this<RelayClients> {
 public:
  RelayClients(SoupServer* server, RelayLimits limits);
  ~RelayClients();
  RelayClients(const RelayClients&) = delete;
  RelayClients& operator=(const RelayClients&) = delete;

  // Listens on 127.0.0.1; the port.
  Result<int> listen();

  // The request `message` was read: its connection's timer stops once the response starts, and
  // `abort` (may be empty) runs if the timer fires first, to end the work behind the response.
  void track(SoupServerMessage* message, std::function<void()> abort);

 private:
  struct Client {
    RelayClients* owner;
    std::uint64_t id;
    GSocketConnection* connection;  // not owned: libsoup's; `forget` runs when it goes
    std::string peer;
    guint timer = 0;
    std::function<void()> abort;
  };

  static void on_connection_gone(gpointer client, GObject*);
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  void admit(GSocketConnection* connection);
  void forget(Client* client);
  void expire(Client* client);
  void response_started(std::uint64_t id);

  GObjectPtr<SoupServer> server_;
  RelayLimits limits_;
  GObjectPtr<GSocketService> service_ = adopt(g_socket_service_new());
  gulong incoming_id_ = 0;
  std::vector<std::unique_ptr<Client>> clients_;
  std::uint64_t next_id_ = 1;
};

}  // namespace hushwave::platform::linux_soup
