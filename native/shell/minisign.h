#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace hushwave::shell {

// A minisign Ed25519 public key.
struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// Reads the updater's key setting: the Base64 text of the two-line minisign public-key file.
Result<MinisignKey> parse_minisign_key_setting(std::string_view base64_file);

// Checks a minisign signature file (its full text) for `message`: the key id, the signature
// ("Ed" over the message, "ED" over its BLAKE2b-512 hash) and the global signature over the
// trusted comment. Fails with a text that says which.
Status verify_minisign(const MinisignKey& key, std::string_view signature_file, std::string_view message);

}  // namespace hushwave::shell
