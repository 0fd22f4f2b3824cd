#pragma once

#include <string>
#include <string_view>

namespace hushwave::media_session {

// Standard Base64 (RFC 4648: "+" and "/", "=" padding).
std::string base64_encode(std::string_view bytes);

}  // namespace hushwave::media_session
