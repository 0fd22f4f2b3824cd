#pragma once

#include "bridge/assets.h"

namespace hushwave::embedded {
// The front end compiled into this executable (generated at build time).
bridge::AssetBundle bundle();
}  // namespace hushwave::embedded
