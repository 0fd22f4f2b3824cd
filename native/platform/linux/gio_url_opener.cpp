/*
 * Passes a URL to GIO and turns the outcome into a Status: empty on success, otherwise GIO's
 * message, copied before the error that holds it is freed.
 */
#include "platform/linux/gio_url_opener.h"

#include <gio/gio.h>

namespace hushwave::platform::linux_glib {
namespace {

class GioUrlOpener final : public UrlOpener {
 public:
  Status open(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string text = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return fail(std::move(text));
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace hushwave::platform::linux_glib
