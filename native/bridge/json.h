#pragma once

#include <nlohmann/json.hpp>

namespace hushwave {
// Ordered: replies keep their keys in the order they were built, as callers document them.
using Json = nlohmann::ordered_json;
}
