#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hushwave::platform {

// Decides whether a request may go to an address: the normalised form to send, or why not. The
// rules belong to the layer above; the network backends only ask.
using UrlVetter = std::function<Result<std::string>(std::string_view url)>;

}  // namespace hushwave::platform
