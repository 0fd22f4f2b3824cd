#pragma once

#include "bridge/dispatcher.h"
#include "platform/url_opener.h"

namespace hushwave::shell {

// plugin:opener|open_url {url}: hands an http, https, mailto or tel address to the desktop's
// default handler. `opener` is null where the build has none (the command then says so).
void register_opener_plugin(bridge::Dispatcher& dispatcher, platform::UrlOpener* opener);

}  // namespace hushwave::shell
