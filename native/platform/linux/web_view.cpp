/*
 * Ties a WebKitGTK view to a PageService, in both directions. Scheme requests are answered from
 * the service's files or, below the host prefix, handed to the service once their body has been
 * collected; script messages go to it as JSON and are answered through a reply object that may
 * outlive the signal handler. The other way, the service runs scripts in the page through the
 * pointer given to attach(). WebKit's callbacks get the WebView as a bare pointer, so the
 * destructor has to detach the service and cancel pending reads before it drops the view.
 */
#include "platform/linux/web_view.h"

#include <cairo.h>
#include <gio/gunixinputstream.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>

#include "platform/linux/socket_byte_stream.h"

namespace hushwave::platform::linux_gtk {
namespace {

constexpr const char* kScheme = "hushwave";
constexpr const char* kOrigin = "hushwave://app/";
constexpr const char* kHostPrefix = "/_host/";
// Body reads go in pieces of this size, so a large body never needs one big buffer up front.
constexpr gsize kBodyChunk = 64 * 1024;

using linux_glib::GObjectPtr;

// Lets a shared_ptr hold one reference to a reply: the last copy to go drops that reference rather
// than deleting the object.
struct ReplyDeleter {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

// Features are looked up by name at run time, so a WebKit that lacks one still starts and only a
// line on stderr tells of it. The feature pointers belong to the list, which therefore lives until
// the function returns.
void enable_feature(WebKitSettings* settings, const char* identifier, bool on) {
  std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(webkit_settings_get_all_features(),
                                                                                    &webkit_feature_list_unref);
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (std::strcmp(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, on);
      return;
    }
  }
  std::cerr << "[host] WebKit feature " << identifier << " not found\n";
}

// A null text or an empty prefix matches nothing. The second case matters for dev_url: when it is
// empty, a plain prefix test would accept every address as our own page.
bool has_prefix(const char* text, const std::string& prefix) {
  return text && !prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// `format` must hold exactly one %s, filled with `what`. The request does not take the error over,
// so it is freed here.
void finish_not_found(WebKitURISchemeRequest* request, const char* format, const char* what) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, format, what);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers with `stream`, read until it ends.
void finish_with_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        GInputStream* stream) {
  // Length -1 means unknown, so WebKit reads to the end of the stream. The response keeps its own
  // reference to the stream, and callers may drop theirs on return.
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, -1));
  webkit_uri_scheme_response_set_status(response.get(), status, soup_status_get_phrase(status));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Lets a page loaded from dev_url, which has another origin than the scheme, read the answers.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers with `body`, which the response stream then owns.
void finish_with(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                 std::vector<std::uint8_t> body) {
  using Body = std::vector<std::uint8_t>;
  // The vector moves to the heap so that the bytes object can point into its buffer without a
  // copy. The free function gets the vector itself, not the buffer, and deletes it when the last
  // reader is done.
  auto owned = std::make_unique<Body>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { std::unique_ptr<Body>(static_cast<Body*>(p)); }, owned.get());
  owned.release();  // now owned by `bytes`
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  finish_with_stream(request, status, content_type, stream.get());
}

// Answers with the service's response: its body, or the byte stream it names, which the page
// then reads as it comes, straight from the stream's socket.
void finish_with(WebKitURISchemeRequest* request, PageResponse response) {
  if (!response.stream) return finish_with(request, response.status, response.content_type, std::move(response.body));
  // Only a reader backed by a socket can give up a descriptor for WebKit to read from; another
  // kind of stream is answered with a 500.
  auto* socket = dynamic_cast<linux_host::SocketByteReader*>(response.stream.get());
  if (!socket) {
    std::string text = "This host cannot stream that body";
    return finish_with(request, 500, "text/plain; charset=utf-8", {text.begin(), text.end()});
  }
  // release() gives the descriptor away, and TRUE makes the new stream close it, so it has one
  // owner throughout.
  GObjectPtr<GInputStream> stream(g_unix_input_stream_new(socket->release(), TRUE));
  finish_with_stream(request, response.status, response.content_type, stream.get());
}

// A request below "/_host/" while its body is read, piece by piece, on the main loop.
struct HostRequestRead {
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> body;
  // Borrowed from the WebView, as is `service` from its owner; neither is kept alive by a read.
  GCancellable* cancellable;
  PageService* service;
  PageRequest page_request;
  // The most body bytes that are collected. With a limit of 100000, the first read asks for 65536
  // bytes and, if it gets them all, the next for 34464; then the request goes to the service
  // without reading on.
  std::size_t limit;

  // Starts one read or, with no body or nothing left to collect, finishes. The body never grows
  // past the limit, since a read asks for no more than what remains, so the subtraction cannot
  // wrap.
  static void start(std::unique_ptr<HostRequestRead> read) {
    std::size_t wanted = read->limit - read->page_request.body.size();
    if (!read->body || wanted == 0) return finish(std::move(read));
    // Both pointers are copied out before the call: arguments are evaluated in no fixed order, and
    // read.release() could empty `read` before they are fetched from it.
    GInputStream* stream = read->body.get();
    GCancellable* cancellable = read->cancellable;
    g_input_stream_read_bytes_async(stream, std::min<std::size_t>(wanted, kBodyChunk), G_PRIORITY_DEFAULT, cancellable,
                                    &HostRequestRead::on_read, read.release());
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes the state back from the C callback at once, so that each way out either frees it or
    // passes it on to the next step.
    std::unique_ptr<HostRequestRead> read(static_cast<HostRequestRead*>(data));
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!bytes) {
      // Cancelled: the view, and the service with it, are gone; WebKit drops the request itself.
      if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        std::string text = std::string("Could not read the request body: ") + error->message;
        finish_with(read->request.get(), 400, "text/plain; charset=utf-8", {text.begin(), text.end()});
      }
      g_error_free(error);
      return;
    }
    gsize size = 0;
    const auto* data_ptr = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    read->page_request.body.insert(read->page_request.body.end(), data_ptr, data_ptr + size);
    g_bytes_unref(bytes);
    if (size == 0) return finish(std::move(read));  // end of the body
    start(std::move(read));
  }

  // The request moves into a shared_ptr because the callback must be copyable. The callback holds
  // the request alone, so the answer may come long after the rest of the read state is gone.
  static void finish(std::unique_ptr<HostRequestRead> read) {
    read->service->request(std::move(read->page_request),
                           [request = std::shared_ptr<WebKitURISchemeRequest>(std::move(read->request))](
                               PageResponse response) { finish_with(request.get(), std::move(response)); });
  }
};

}  // namespace

WebView::WebView(const WebViewOptions& options, PageService& service) : options_(options), service_(service) {
  // A persistent data directory: IndexedDB Blobs fail in an ephemeral one.
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr));
  context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
  // The page and its assets come from our own scheme, which WebKit never caches; what else
  // loads over HTTP is mostly radio streams. With an HTTP cache, the network process keeps an
  // endless stream's body for a cache entry, growing at the stream's rate up to an eighth of the
  // cache's capacity before it lets go.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // The scheme is set up on the context before the view exists, so it is known by the time of the
  // first load.
  webkit_web_context_register_uri_scheme(context_, kScheme, &WebView::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Browsers offer some web APIs to secure contexts only, and a custom scheme does not count as
  // one unless it is registered so.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  // Allows cross-origin requests to the scheme, which a page served from dev_url has to make to
  // reach the host.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&WebView::on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so that no message can arrive without a receiver.
  // The "ipc" after the colons must equal the name registered next.
  g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(&WebView::on_ipc_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);

  // Without this, AudioContext.resume() never settles until a user gesture.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.console_to_stdout);
  webkit_settings_set_enable_developer_extras(settings, options_.automation);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  // The panel is hidden most of the time; retry, sleep and poll timers must keep their periods.
  enable_feature(settings, "HiddenPageDOMTimerThrottling", false);
  enable_feature(settings, "HiddenPageDOMTimerThrottlingAutoIncreases", false);

  // These are given at creation because the context, content manager, policies and automation flag
  // cannot be changed on a finished view.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "settings", settings, "website-policies", policies,
                                       "is-controlled-by-automation", options_.automation, nullptr));
  // A new widget has a floating reference; sinking it makes this object an owner, matched by the
  // unref in the destructor, whether or not a container also holds the view.
  g_object_ref_sink(view_);
  // The page draws the panel's rounded corners; outside them the window stays see-through.
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);
  // The view holds its own references to these three by now.
  g_object_unref(content);
  g_object_unref(policies);
  g_object_unref(settings);

  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebView::on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebView::on_decide_policy), this);
  // Comes last: from here on the service may call run_script(), which needs view_.
  service_.attach(this);
}

WebView::~WebView() {
  // Detached first, so that the service no longer has a pointer to run scripts through while the
  // view is taken down.
  service_.attach(nullptr);
  // Reads still under way then end as cancelled, and on_read() returns without touching its
  // service pointer.
  g_cancellable_cancel(cancellable_.get());
  g_object_unref(view_);
  g_object_unref(context_);
}

void WebView::load_front_end() {
  std::string url = options_.dev_url.empty() ? std::string(kOrigin) + "index.html" : options_.dev_url;
  webkit_web_view_load_uri(view_, url.c_str());
}

// A callback runs once, for the current or next load to finish; later reloads do not repeat it. It
// may run before this method returns.
void WebView::when_loaded(std::function<void()> callback) {
  if (loaded_) {
    callback();
    return;
  }
  on_loaded_.push_back(std::move(callback));
}

bool WebView::is_own_page(const char* uri) const {
  return has_prefix(uri, kOrigin) || has_prefix(uri, options_.dev_url);
}

// Sorts requests by address: another host under the scheme is refused, paths below the host prefix
// go to the service as requests, and the rest are looked up as files. A missing path counts as
// "/".
void WebView::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!has_prefix(uri, kOrigin)) return finish_not_found(request, "Unknown address %s", uri);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path) path = "/";
  if (has_prefix(path, kHostPrefix)) return self->serve_host_request(request, path);
  self->serve_file(request, path);
}

void WebView::serve_file(WebKitURISchemeRequest* request, const char* path) {
  auto file = service_.file(path);
  if (!file) return finish_not_found(request, "Not found: %s", path);
  finish_with(request, 200, file->content_type, std::move(file->body));
}

// Gathers what the service needs and starts reading the body. The request is retained because it
// is answered after this call has returned.
void WebView::serve_host_request(WebKitURISchemeRequest* request, const char* path) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string query;
  if (auto mark = uri.find('?'); mark != std::string::npos)
    query = uri.substr(mark + 1, uri.find('#', mark) - mark - 1);
  auto read = std::make_unique<HostRequestRead>(HostRequestRead{
      linux_glib::retain(request),
      GObjectPtr<GInputStream>(webkit_uri_scheme_request_get_http_body(request)),
      cancellable_.get(),
      &service_,
      PageRequest{method ? method : "GET", path, std::move(query), {}},
      service_.body_read_limit(path),
  });
  HostRequestRead::start(std::move(read));
}

// Returns before the script has run. No callback is passed, so neither its result nor an error in
// it is reported to the caller.
void WebView::run_script(const std::string& script) {
  // Evaluations run in the page in the order they are issued, which keeps channels and events ordered.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Returning TRUE tells WebKit that the reply is taken care of. The reference taken on it allows
// the answer to be given later, from the service's callback.
gboolean WebView::on_ipc_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply_ptr,
                                 gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  std::shared_ptr<WebKitScriptMessageReply> reply(webkit_script_message_reply_ref(reply_ptr), ReplyDeleter{});
  // Only our own pages may command the host.
  if (!self->is_own_page(webkit_web_view_get_uri(self->view_))) {
    webkit_script_message_reply_return_error_message(reply.get(), "The host only answers its own pages");
    return TRUE;
  }
  char* json = jsc_value_to_json(value, 0);
  // A value that has no JSON form reaches the service as null.
  std::string text = json ? json : "null";
  g_free(json);
  // Shared, because the answer is copied into the dispatcher's queues.
  std::shared_ptr<JSCContext> context = linux_glib::retain(jsc_value_get_context(value));
  self->service_.message(text, [reply, context](bool ok, const std::string& answer) {
    if (!ok) {
      webkit_script_message_reply_return_error_message(reply.get(), answer.c_str());
      return;
    }
    // The page receives the answer as a JavaScript string; nothing is parsed on this side.
    GObjectPtr<JSCValue> result(jsc_value_new_string(context.get(), answer.c_str()));
    webkit_script_message_reply_return_value(reply.get(), result.get());
  });
  return TRUE;
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  if (event == WEBKIT_LOAD_STARTED) {
    self->loaded_ = false;
    self->service_.set_page_loaded(false);
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  self->loaded_ = true;
  self->service_.set_page_loaded(true);
  // Taken out of the member first, so that each callback runs once and one that starts a load and
  // queues another does not alter the vector being walked.
  auto callbacks = std::move(self->on_loaded_);
  for (auto& callback : callbacks) callback();
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self_ptr) {
  auto* self = static_cast<WebView*>(self_ptr);
  // FALSE leaves ordinary navigations and responses to WebKit's own handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  // Links that would open a new window go to the default handler, for the schemes users expect.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && (has_prefix(uri, "https:") || has_prefix(uri, "http:") || has_prefix(uri, "mailto:") ||
              has_prefix(uri, "tel:"))) {
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  }
  (void)self;
  // Ignored in each case, so no second window opens; an address with another scheme is simply
  // dropped.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Names the application to the driver, which matches it against the capabilities it was asked for,
// and then waits for the session to request a view.
void WebView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Hushwave");
  webkit_application_info_set_version(info, HUSHWAVE_VERSION_MAJOR, HUSHWAVE_VERSION_MINOR, HUSHWAVE_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&WebView::on_automation_create_web_view), self_ptr);
}

// WebKit accepts only a view created as controlled by automation here, which the constructor sees
// to when the option is set.
WebKitWebView* WebView::on_automation_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
  // The driver takes over the one panel view rather than a new window.
  return static_cast<WebView*>(self_ptr)->view_;
}

// Asynchronous: `done` runs once, on success after the file has been written.
void WebView::snapshot_png(std::string path, std::function<void(std::string error)> done) {
  struct Job {
    std::string path;
    std::function<void(std::string)> done;
  };
  // A C callback cannot capture, so path and callback travel in a heap object, which the callback
  // takes back and frees on each way out.
  auto job = std::make_unique<Job>(Job{std::move(path), std::move(done)});
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          job->done(std::string("snapshot failed: ") + (error ? error->message : "unknown error"));
          if (error) g_error_free(error);
          return;
        }
        auto status = cairo_surface_write_to_png(surface, job->path.c_str());
        cairo_surface_destroy(surface);
        job->done(status == CAIRO_STATUS_SUCCESS ? std::string() : std::string(cairo_status_to_string(status)));
      },
      job.release());
}

}  // namespace hushwave::platform::linux_gtk
