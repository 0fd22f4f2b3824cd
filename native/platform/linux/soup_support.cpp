#include "platform/linux/soup_support.h"

namespace hushwave::platform::linux_soup {
namespace {

constexpr int kMaxRedirects = 10;

bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Redirecting {
  GObjectPtr<SoupSession> session;
  HttpHeaders headers;
  GObjectPtr<GCancellable> cancellable;
  UrlVetter vet;
  std::function<void(SendResult)> done;
  int hops = 0;
  GObjectPtr<SoupMessage> current;
};

void send_hop(std::shared_ptr<Redirecting> state, std::string url) {
  auto message = adopt(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  if (!message) {
    run_soon([state, url] { state->done({nullptr, nullptr, "Not a valid address: " + url, false}); });
    return;
  }
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  auto* request_headers = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : state->headers) {
    soup_message_headers_replace(request_headers, name.c_str(), value.c_str());
  }
  state->current = std::move(message);
  soup_session_send_async(state->session.get(), state->current.get(), G_PRIORITY_DEFAULT, state->cancellable.get(),
                          run_async, box_async([state, url](GObject* source, GAsyncResult* result) {
                            auto message = std::move(state->current);
                            GError* raw_error = nullptr;
                            auto body = adopt(soup_session_send_finish(SOUP_SESSION(source), result, &raw_error));
                            GErrorPtr error(raw_error);
                            if (!body) {
                              bool cancelled = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
                              state->done({nullptr, nullptr, error ? error->message : "request failed", cancelled});
                              return;
                            }
                            guint status = soup_message_get_status(message.get());
                            const char* location = soup_message_headers_get_one(
                                soup_message_get_response_headers(message.get()), "Location");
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
                            char* resolved = g_uri_resolve_relative(
                                url.c_str(), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &resolve_error);
                            GErrorPtr resolve_guard(resolve_error);
                            std::unique_ptr<char, decltype(&g_free)> target(resolved, &g_free);
                            if (!target) {
                              state->done({nullptr, nullptr, "Redirect refused: unreadable Location", false});
                              return;
                            }
                            auto vetted = state->vet(target.get());
                            if (!vetted) {
                              state->done({nullptr, nullptr, "Redirect refused: " + vetted.error(), false});
                              return;
                            }
                            send_hop(state, std::move(vetted).value());
                          }));
}

}  // namespace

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
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Task>(std::move(task)).release(),
      [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

void send_following_redirects(SoupSession* session, std::string url, const HttpHeaders& headers,
                              GCancellable* cancellable, UrlVetter vet, std::function<void(SendResult)> done) {
  auto state = std::make_shared<Redirecting>(
      Redirecting{retain(session), headers, retain(cancellable), std::move(vet), std::move(done), 0, nullptr});
  send_hop(std::move(state), std::move(url));
}

}  // namespace hushwave::platform::linux_soup
