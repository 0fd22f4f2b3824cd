#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/gobject_ptr.h"
#include "platform/page_service.h"

namespace hushwave::platform::linux_gtk {

struct WebViewOptions {
  std::string data_dir;  // persistent website data ($XDG_DATA_HOME/hushwave)
  std::string cache_dir;
  std::string dev_url;      // non-empty: load the front end from this dev server
  bool automation = false;  // let WebKitWebDriver drive this view
  bool console_to_stdout = false;
};

// The front end's web view: carries what the page asks of the host (commands, files and
// requests on hushwave://app/) to the page service, and runs the host's scripts in the page.
class WebView final : public PageScripts {
 public:
  WebView(const WebViewOptions& options, PageService& service);
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  void load_front_end();
  // Calls back once the page has finished loading (at once if it already has).
  void when_loaded(std::function<void()> callback);
  // Writes the visible page as PNG; calls back with an error text, empty on success.
  void snapshot_png(std::string path, std::function<void(std::string error)> done);
  void run_script(const std::string& script) override;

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
  void serve_file(WebKitURISchemeRequest* request, const char* path);
  void serve_host_request(WebKitURISchemeRequest* request, const char* path);

  WebViewOptions options_;
  PageService& service_;
  // Cancels body reads still running when the view goes.
  linux_glib::GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
  std::vector<std::function<void()>> on_loaded_;
};

}  // namespace hushwave::platform::linux_gtk
