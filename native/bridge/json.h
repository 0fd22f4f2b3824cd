#pragma once

#include <nlohmann/json.hpp>

namespace hushwave {
using Json = nlohmann::json;
}
