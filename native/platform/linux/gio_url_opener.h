#pragma once

#include <memory>

#include "platform/url_opener.h"

namespace hushwave::platform::linux_glib {

// GIO's default handler for the address's scheme, launched directly (no shell).
std::unique_ptr<UrlOpener> make_url_opener();

}  // namespace hushwave::platform::linux_glib
