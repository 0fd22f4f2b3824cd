/*
 * Runs a loopback HTTP relay that fetches a remote stream and passes it to a local client as it
 * arrives. start sets up server, port and token once; handle then puts each request to the rules
 * and either answers in plain text or creates a Transfer. A Transfer pauses the client's message,
 * sends the upstream request, copies the status and chosen headers, then alternates between
 * reading a chunk and waiting for it to be written. RelayClients can abort it until its response
 * begins.
 */
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/network.h"
#include "platform/linux/soup_relay_clients.h"
#include "platform/linux/soup_support.h"

namespace hushwave::platform::linux_soup {
namespace {

// Largest single upstream read. As the next read waits for the last chunk to go out, this also
// keeps the data held for one transfer small.
constexpr gsize kChunkSize = 16 * 1024;

// 32 bytes from the kernel's CSPRNG, as hex. Empty on failure.
std::string make_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may give fewer bytes than asked for, so each round goes on where the last one
    // stopped.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno stays as getrandom left it, and start puts it into its message.
      return {};
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (auto b : bytes) {
    // High half first: 0xA7 gives "a7", so 32 bytes make 64 characters.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// Picks the upstream headers the client gets. Content-Length stays behind because the relay frames
// the body in chunks of its own, while Content-Encoding has to pass because the body is relayed
// still encoded.
bool passes_to_client(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kNames{"content-type", "content-encoding", "content-range",
                                                          "accept-ranges", "cache-control"};
  // Header names have no fixed case: "ICY-Name" becomes "icy-name" and passes by its prefix, while
  // "Set-Cookie" matches nothing and is dropped.
  std::string lower(name);
  for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  if (lower.starts_with("icy-")) return true;
  for (auto n : kNames) {
    if (lower == n) return true;
  }
  return false;
}

void answer_plain(SoupServerMessage* msg, guint status, const std::string& text) {
  soup_server_message_set_status(msg, status, nullptr);
  // The text is copied, so the caller's string may go as soon as this returns.
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(), text.size());
}

// One relayed request. Keeps itself alive until the client's message is finished (complete or
// disconnected); then cancels the upstream side.
class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(SoupSession* session, SoupServerMessage* client, UrlVetter vet_redirect, AddressCheck check_address)
      : session_(retain(session)),
        client_(retain(client)),
        vet_redirect_(std::move(vet_redirect)),
        check_address_(std::move(check_address)) {}

  // The handlers carry a raw pointer to this object, and the message may outlive it.
  ~Transfer() {
    if (finished_id_) g_signal_handler_disconnect(client_.get(), finished_id_);
    if (wrote_chunk_id_) g_signal_handler_disconnect(client_.get(), wrote_chunk_id_);
  }

  void start(const std::string& upstream) {
    self_ = shared_from_this();
    finished_id_ = g_signal_connect(client_.get(), "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                                      static_cast<Transfer*>(data)->on_client_finished();
                                    }),
                                    this);
    // Each chunk written asks for the next one; this signal keeps the stream going after the first
    // read.
    wrote_chunk_id_ = g_signal_connect(
        client_.get(), "wrote-chunk",
        G_CALLBACK(+[](SoupServerMessage*, gpointer data) { static_cast<Transfer*>(data)->read_next(); }), this);
    // Without the pause libsoup would send a response as soon as the handler returned, before
    // upstream has answered.
    soup_server_message_pause(client_.get());

    HttpHeaders headers;
    // Range is the one client header sent upstream, so that a request for part of a file can be
    // answered as such.
    if (const char* range =
            soup_message_headers_get_one(soup_server_message_get_request_headers(client_.get()), "Range")) {
      headers.emplace_back("Range", range);
    }
    // Keeps the transfer in place until upstream answers, even if the client finishes first and
    // self_ is given up.
    auto self = shared_from_this();
    send_following_redirects(session_.get(), upstream, headers, cancellable_.get(), vet_redirect_, check_address_,
                             [self](SendResult sent) { self->on_upstream(std::move(sent)); });
  }

  // The client's connection timed out before the response began: stop waiting for upstream.
  void abort() { g_cancellable_cancel(cancellable_.get()); }

 private:
  void on_upstream(SendResult sent) {
    // The client left while upstream was still being asked, so there is nobody to answer.
    if (done_) return;
    auto* headers = soup_server_message_get_response_headers(client_.get());
    // Set ahead of the failure branch, so that a page can read the error answers across origins as
    // well.
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
    if (!sent.body) {
      answer_plain(client_.get(), SOUP_STATUS_BAD_GATEWAY, sent.error);
      // The message has been paused since start; the answer goes out only after this.
      soup_server_message_unpause(client_.get());
      return;
    }
    upstream_ = std::move(sent.body);
    // Status and phrase pass through as they are, so a 206 or a 404 from upstream reaches the
    // client as that.
    soup_server_message_set_status(client_.get(), soup_message_get_status(sent.message.get()),
                                   soup_message_get_reason_phrase(sent.message.get()));
    soup_message_headers_foreach(
        soup_message_get_response_headers(sent.message.get()),
        [](const char* name, const char* value, gpointer data) {
          if (passes_to_client(name)) soup_message_headers_append(static_cast<SoupMessageHeaders*>(data), name, value);
        },
        headers);
    // Radio streams never end: stream chunk by chunk and keep nothing once it is written.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_body_set_accumulate(soup_server_message_get_response_body(client_.get()), FALSE);
    // Lets the headers go out before the first chunk is there. Writing them is also what stops the
    // connection's timer in RelayClients.
    soup_server_message_unpause(client_.get());
    read_next();
  }

  // Reads the next upstream chunk only after the previous one went out, so a slow client
  // slows the upstream down instead of filling memory.
  void read_next() {
    // Both on_upstream and the "wrote-chunk" signal call this. reading_ keeps a second read from
    // starting on a stream that allows one operation at a time, and an empty upstream_ means the
    // end was reached.
    if (done_ || !upstream_ || reading_) return;
    reading_ = true;
    auto self = shared_from_this();
    g_input_stream_read_bytes_async(upstream_.get(), kChunkSize, G_PRIORITY_DEFAULT, cancellable_.get(), run_async,
                                    box_async([self](GObject* source, GAsyncResult* result) {
                                      GError* raw_error = nullptr;
                                      std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(
                                          g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error),
                                          &g_bytes_unref);
                                      GErrorPtr error(raw_error);
                                      self->reading_ = false;
                                      // The client finished during the read, so the chunk is
                                      // dropped and the callback's reference goes with it.
                                      if (self->done_) return;
                                      auto* body = soup_server_message_get_response_body(self->client_.get());
                                      if (!bytes || g_bytes_get_size(bytes.get()) == 0) {
                                        // Upstream ended or broke: end the chunked body; the client sees the stream
                                        // stop.
                                        soup_message_body_complete(body);
                                        // A "wrote-chunk" signal that still follows then starts no
                                        // further read.
                                        self->upstream_.reset();
                                      } else {
                                        soup_message_body_append_bytes(body, bytes.get());
                                      }
                                      // libsoup stops when it runs out of chunks and waits to be
                                      // unpaused, so an appended chunk and the completed body both
                                      // need this.
                                      soup_server_message_unpause(self->client_.get());
                                    }));
  }

  void on_client_finished() {
    if (done_) return;
    done_ = true;
    // Ends a pending send or read. Its callback still runs, sees done_ and returns.
    g_cancellable_cancel(cancellable_.get());
    if (upstream_) g_input_stream_close_async(upstream_.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    // Let go outside the signal emission that is still using the message.
    run_soon([self = std::move(self_)] {});
  }

  GObjectPtr<SoupSession> session_;
  GObjectPtr<SoupServerMessage> client_;
  UrlVetter vet_redirect_;
  AddressCheck check_address_;
  GObjectPtr<GCancellable> cancellable_ = adopt(g_cancellable_new());
  GObjectPtr<GInputStream> upstream_;
  // A reference to itself, set in start and given up in on_client_finished. Without it nothing
  // would own the transfer while a chunk is being written and no read is pending.
  std::shared_ptr<Transfer> self_;
  gulong finished_id_ = 0;
  gulong wrote_chunk_id_ = 0;
  bool reading_ = false;
  bool done_ = false;
};

class SoupStreamRelay final : public StreamRelay {
 public:
  explicit SoupStreamRelay(RelayLimits limits) : limits_(limits) {}

  Result<Listening> start(RelayRules rules) override {
    // A further call gets the running port and token; the rules it brings are ignored.
    if (port_ > 0) return Listening{port_, token_};
    auto token = make_token();
    if (token.empty()) return fail(std::string("no random bytes for the relay token: ") + std::strerror(errno));

    auto server = adopt(soup_server_new("server-header", "Hushwave-relay", nullptr));
    // A null path registers the handler for all paths, which leaves it to the rules to turn a path
    // down.
    soup_server_add_handler(server.get(), nullptr, &SoupStreamRelay::handle, this, nullptr);
    auto clients = std::make_shared<RelayClients>(server.get(), limits_);
    auto port = clients->listen();
    // Nothing has been stored in the members yet, so after a failure start can be called again.
    if (!port) return fail(port.error());

    session_ = adopt(soup_session_new_with_options("user-agent", "Hushwave/" HUSHWAVE_VERSION, nullptr));
    // Relay the bytes exactly as sent; the web view decodes what it asked for.
    soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
    server_ = std::move(server);
    clients_ = std::move(clients);
    token_ = std::move(token);
    rules_ = std::move(rules);
    // A port above 0 marks the relay as started, so it is set only once the rest is in place.
    port_ = *port;
    return Listening{port_, token_};
  }

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    auto* self = static_cast<SoupStreamRelay*>(data);
    // One request per connection, whatever the libsoup version: some (3.2) keep a kept-alive
    // connection that the client closed, and its descriptor, for good.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    GUri* uri = soup_server_message_get_uri(msg);
    const char* query = g_uri_get_query(uri);
    // A missing query and an empty one stay distinct: the first is nullopt, the second an empty
    // text.
    auto route = self->rules_.route(soup_server_message_get_method(msg), g_uri_get_path(uri),
                                    query ? std::optional<std::string_view>(query) : std::nullopt, self->token_);
    // Status 0 means relay the request; any other value is itself the answer. A 405, for example,
    // goes out with the rule's text and the Allow header that HTTP asks for.
    if (route.status != 0) {
      if (route.status == 405)
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET");
      answer_plain(msg, static_cast<guint>(route.status), route.text);
      // There is no upstream work to abort here, but the timer must still stop once the answer
      // starts.
      self->clients_->track(msg, nullptr);
      return;
    }
    // Holds copies of the rule and the station, since an address may be checked after handle has
    // returned. With no rule set every address is refused.
    auto check_address = [vet = self->rules_.vet_address, station = route.upstream](auto address) -> Status {
      if (!vet) return fail("No rule for the addresses the relay may reach");
      return vet(station, address);
    };
    auto transfer =
        std::make_shared<Transfer>(self->session_.get(), msg, self->rules_.vet_redirect, std::move(check_address));
    // The weak reference lets a transfer end while its connection is still recorded. Tracking
    // comes before start, so the abort is in place when the upstream request goes out.
    self->clients_->track(msg, [weak = std::weak_ptr<Transfer>(transfer)] {
      if (auto t = weak.lock()) t->abort();
    });
    transfer->start(route.upstream);
  }

  RelayLimits limits_;
  GObjectPtr<SoupServer> server_;
  std::shared_ptr<RelayClients> clients_;
  GObjectPtr<SoupSession> session_;
  std::string token_;
  RelayRules rules_;
  // Stays 0 until start has succeeded.
  int port_ = 0;
};

}  // namespace

std::unique_ptr<StreamRelay> make_stream_relay(RelayLimits limits) { return std::make_unique<SoupStreamRelay>(limits); }

}  // namespace hushwave::platform::linux_soup
