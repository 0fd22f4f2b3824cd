#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace hushwave::platform::sim {

// Records every address it is asked to open; fails with `failure` when one is set.
class SimUrlOpener final : public UrlOpener {
 public:
  Status open(const std::string& url) override;

  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

}  // namespace hushwave::platform::sim
