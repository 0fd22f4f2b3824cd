/*
 * Fetches an HTTP response into memory over libsoup without blocking the caller. Each request
 * becomes a shared Fetch: its timer starts, send_following_redirects delivers the headers, then
 * read_more appends one chunk after another until an empty one marks the end. Success, failure,
 * time-out and an oversized body all end in finish, which lets only the first of them reach the
 * caller. The pending network callbacks hold the Fetch alive, while its timer holds only a weak
 * reference.
 */
#include <optional>
#include <string>

#include "platform/linux/network.h"
#include "platform/linux/soup_support.h"

namespace hushwave::platform::linux_soup {
namespace {

// Most bytes one read can return, so the size limit is checked at least once per 64 KiB received.
constexpr gsize kReadSize = 64 * 1024;

// Words a limit for the error text: 2097152 becomes "2 MiB", while 1500000 is no whole multiple
// and stays "1500000 bytes".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// The main context holds its own reference to an attached source, so dropping ours alone would
// leave the timer running; destroying it first detaches it.
struct SourceDeleter {
  void operator()(GSource* s) const {
    g_source_destroy(s);
    g_source_unref(s);
  }
};

// One fetch: owns its cancellable and its time-out, which cancels the request for real.
struct Fetch : std::enable_shared_from_this<Fetch> {
  std::string url;
  // Zero or less means no timer.
  std::chrono::milliseconds timeout{0};
  std::size_t body_limit = 0;
  std::function<void(HttpResult)> done;
  // Gets the declared Content-Length, or nullopt when the response is framed in another way, such
  // as chunked.
  std::function<void(std::optional<std::size_t>)> on_body_start;
  // Gets the size of the chunk just appended, not the running total.
  std::function<void(std::size_t)> on_body_chunk;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  std::unique_ptr<GSource, SourceDeleter> timer;
  // Set just before the timer cancels, so that fail can tell a time-out from another error.
  bool timed_out = false;
  bool finished = false;
  HttpResponse response;
  GObjectPtr<GInputStream> body;

  // The flag is set before done runs, so a later callback cannot report a second result. The body
  // closes asynchronously to keep the main loop from waiting on it; GIO holds its own reference to
  // the stream until the close completes, which lets the reset follow at once.
  void finish(HttpResult result) {
    if (finished) return;
    finished = true;
    timer.reset();
    if (body) g_input_stream_close_async(body.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    body.reset();
    done(std::move(result));
  }

  // A cancelled request counts as timed out only when the timer caused it; the library's own text
  // would speak of a cancelled operation and not of the time allowed.
  void fail(const std::string& error, bool cancelled) {
    if (cancelled && timed_out) {
      finish(hushwave::fail("The request to " + url + " timed out after " + std::to_string(timeout.count()) + " ms"));
    } else {
      finish(hushwave::fail("The request to " + url + " failed: " + error));
    }
  }

  // A body of exactly body_limit bytes still passes, and a limit of 0 turns the check off.
  bool over_limit(std::size_t size) const { return body_limit > 0 && size > body_limit; }

  // Hangs up rather than draining the rest: the sender may never stop.
  void refuse_body() {
    // The result goes out before the cancel, so whatever the cancel aborts finds the fetch
    // finished and the size message stands.
    finish(hushwave::fail("The answer from " + url + " is larger than " + size_text(body_limit) + "."));
    g_cancellable_cancel(cancellable.get());
  }

  void start_timer() {
    if (timeout.count() <= 0) return;
    timer.reset(g_timeout_source_new(static_cast<guint>(timeout.count())));
    using Weak = std::weak_ptr<Fetch>;
    // The source owns a heap-allocated weak pointer, which the destroy notify below frees along
    // with it. A shared pointer would make the fetch and its timer own each other for as long as
    // the timer exists.
    g_source_set_callback(
        timer.get(),
        [](gpointer data) -> gboolean {
          if (auto self = static_cast<Weak*>(data)->lock()) {
            self->timed_out = true;
            // The timer reports nothing itself: the pending send or read completes with a
            // cancelled error and takes the usual path through fail.
            g_cancellable_cancel(self->cancellable.get());
          }
          // The context lets go of the source here, but timer still holds a reference, so the
          // later reset works on a live object; destroying a source twice has no effect.
          return G_SOURCE_REMOVE;
        },
        std::make_unique<Weak>(weak_from_this()).release(),
        [](gpointer data) { std::unique_ptr<Weak>(static_cast<Weak*>(data)); });
    // A null context means the default main context.
    g_source_attach(timer.get(), nullptr);
  }

  void read_more() {
    // The callback's copy of this pointer is what keeps the fetch alive while the read is pending.
    auto self = shared_from_this();
    g_input_stream_read_bytes_async(body.get(), kReadSize, G_PRIORITY_DEFAULT, cancellable.get(), run_async,
                                    box_async([self](GObject* source, GAsyncResult* result) {
                                      GError* raw_error = nullptr;
                                      std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(
                                          g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error),
                                          &g_bytes_unref);
                                      GErrorPtr error(raw_error);
                                      if (self->finished) return;
                                      if (!bytes) {
                                        self->fail(error ? error->message : "read failed",
                                                   g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED));
                                        return;
                                      }
                                      gsize size = 0;
                                      auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
                                      // A read of zero bytes is the end of the stream, so an empty
                                      // body is a success too.
                                      if (size == 0) {
                                        self->finish(std::move(self->response));
                                        return;
                                      }
                                      // Checked before the append, so the stored body stays within
                                      // the limit: with a limit of 100000 and 65536 bytes held, a
                                      // chunk of 40000 would make 105536 and the body is refused.
                                      if (self->over_limit(self->response.body.size() + size)) {
                                        self->refuse_body();
                                        return;
                                      }
                                      self->response.body.append(data, size);
                                      if (self->on_body_chunk) self->on_body_chunk(size);
                                      if (self->finished) return;
                                      self->read_more();
                                    }));
  }
};

// Test runs name their own certificate authority; certificates are still checked, against it.
void trust_test_authority(SoupSession* session) {
  const char* file = g_getenv("HUSHWAVE_TEST_CA_FILE");
  if (!file || !*file) return;
  GError* raw_error = nullptr;
  GObjectPtr<GTlsDatabase> database = adopt(g_tls_file_database_new(file, &raw_error));
  GErrorPtr error(raw_error);
  if (!database) {
    // The session keeps its default trust in this case, so an unreadable file does not turn
    // certificate checks off.
    g_printerr("[network] HUSHWAVE_TEST_CA_FILE cannot be read: %s\n", error ? error->message : "unknown error");
    return;
  }
  soup_session_set_tls_database(session, database.get());
}

class SoupHttpClient final : public HttpClient {
 public:
  void fetch(HttpRequest request, std::function<void(HttpResult)> done) override {
    // The session is made on the first fetch and shared by later ones, which lets libsoup reuse
    // connections. The test authority is set before the first request goes out.
    if (!session_) {
      session_ = adopt(soup_session_new_with_options("user-agent", "Hushwave/" HUSHWAVE_VERSION, nullptr));
      trust_test_authority(session_.get());
    }
    auto job = std::make_shared<Fetch>();
    job->url = request.url;
    job->timeout = request.timeout;
    job->body_limit = request.body_limit;
    job->done = std::move(done);
    job->on_body_start = std::move(request.on_body_start);
    job->on_body_chunk = std::move(request.on_body_chunk);
    // Started before the send and stopped only in finish, so one time-out spans redirects, headers
    // and the whole body.
    job->start_timer();
    send_following_redirects(session_.get(), request.url, request.headers, job->cancellable.get(),
                             std::move(request.vet_redirect), [job](SendResult sent) {
                               if (job->finished) return;
                               if (!sent.body) {
                                 job->fail(sent.error, sent.cancelled);
                                 return;
                               }
                               job->response.status = static_cast<int>(soup_message_get_status(sent.message.get()));
                               soup_message_headers_foreach(
                                   soup_message_get_response_headers(sent.message.get()),
                                   [](const char* name, const char* value, gpointer data) {
                                     // Names are stored in lower case so a lookup need not care
                                     // how the server wrote them; a name that comes up twice gives
                                     // two entries.
                                     std::string lower(name);
                                     for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
                                     static_cast<HttpHeaders*>(data)->emplace_back(std::move(lower), value);
                                   },
                                   &job->response.headers);
                               job->body = std::move(sent.body);
                               auto* headers = soup_message_get_response_headers(sent.message.get());
                               std::optional<std::size_t> length;
                               if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
                                 auto declared =
                                     static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
                                 // An oversized declared length is refused before a body byte is
                                 // read. The running check in read_more still applies, as a
                                 // response may declare no length at all.
                                 if (job->over_limit(declared)) {
                                   job->refuse_body();
                                   return;
                                 }
                                 job->response.body.reserve(declared);
                                 length = declared;
                               }
                               if (job->on_body_start) job->on_body_start(length);
                               if (job->finished) return;
                               job->read_more();
                             });
  }

 private:
  GObjectPtr<SoupSession> session_;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client() { return std::make_unique<SoupHttpClient>(); }

}  // namespace hushwave::platform::linux_soup
