#pragma once

#include <string>

#include "base/result.h"

namespace hushwave::platform {

// Opens an address with the desktop's default handler for its scheme (browser, mail, phone).
// Which addresses may be opened is decided above this layer.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Status open(const std::string& url) = 0;
};

}  // namespace hushwave::platform
