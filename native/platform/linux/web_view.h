#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "bridge/assets.h"
#include "bridge/dispatcher.h"
#include "platform/event_loop.h"

namespace hushwave::platform::linux_gtk {

struct WebViewOptions {
  std::string data_dir;  // persistent website data ($XDG_DATA_HOME/hushwave)
  std::string cache_dir;
  std::string dev_url;      // non-empty: load the front end from this dev server
  bool automation = false;  // let WebKitWebDriver drive this view
  bool console_to_stdout = false;
};

// The front end's web view: serves hushwave://app/ from the embedded files, carries the Command
// bridge and the host → page channels.
class WebView {
 public:
  WebView(const WebViewOptions& options, bridge::Dispatcher& dispatcher, EventLoop& loop, bridge::AssetBundle assets);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  void load_front_end();
  // Calls back once the page has finished loading (at once if it already has).
  void when_loaded(std::function<void()> callback);
  // Writes the visible page as PNG; calls back with an error text, empty on success.
  void snapshot_png(std::string path, std::function<void(std::string error)> done);

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_ipc_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);

  bool is_own_page(const char* uri) const;
  bridge::ChannelPtr make_channel(std::uint64_t id);
  void deliver(std::uint64_t id, const std::string& json_text);

  WebViewOptions options_;
  bridge::Dispatcher& dispatcher_;
  EventLoop& loop_;
  bridge::AssetBundle assets_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
  std::vector<std::function<void()>> on_loaded_;
};

}  // namespace hushwave::platform::linux_gtk
