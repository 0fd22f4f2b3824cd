/*
 * Decodes minisign's text formats and checks a message against them with libsodium. The key
 * setting is Base64 around a two-line file whose second line is Base64 again, while the signature
 * file arrives as plain text of four lines. Verification goes from the format to the key id, then
 * the message signature, then the trusted comment's signature, and stops at the first step that
 * fails.
 */
#include "shell/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace hushwave::shell {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Two algorithm letters, eight bytes of key id, then the 64-byte signature: 74 bytes.
constexpr std::size_t kSignatureBlob = 2 + 8 + crypto_sign_BYTES;
// The same ten-byte head, then the 32-byte key: 42 bytes.
constexpr std::size_t kKeyBlob = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

bool sodium_ready() {
  // The static makes this run once, even with several threads calling. sodium_init returns 1 when
  // the library was already started, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Four characters give three bytes; the extra three leave room for an incomplete last group. 56
  // characters get 45 bytes, cut to the decoded length below.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium reports success even if it stops early, so the comparison with
  // the text's end is what rejects trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines without their line ends ("\n" or "\r\n"); a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // With no line end found, `substr` took all the rest, so "a\nb" and "a\nb\n" both give two
    // lines.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string hex(const std::array<std::uint8_t, 8>& id) {
  // minisign prints the little-endian id as one number.
  std::string out;
  char digits[3];
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    out += digits;
  }
  return out;
}

}  // namespace

Result<MinisignKey> parse_minisign_key_setting(std::string_view base64_file) {
  if (!sodium_ready()) return fail("The signature library could not start");
  auto file = from_base64(base64_file);
  if (!file) return fail("The update public key is not Base64 text");
  // The lines are views into `file`, which has to live until the key is copied out.
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return fail("The update public key is not a minisign public-key file");
  }
  auto blob = from_base64(lines[1]);
  if (!blob || blob->size() != kKeyBlob || (*blob)[0] != 'E' || (*blob)[1] != 'd') {
    return fail("The update public key is not a minisign Ed25519 key");
  }
  MinisignKey key;
  // The id sits at bytes 2 to 9 and the key from byte 10; the size check above keeps both copies
  // in bounds.
  std::copy_n(blob->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(blob->begin() + 10, key.public_key.size(), key.public_key.begin());
  return key;
}

Status verify_minisign(const MinisignKey& key, std::string_view signature_file, std::string_view message) {
  if (!sodium_ready()) return fail("The signature library could not start");
  auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("The update signature is not a minisign signature file");
  }
  auto blob = from_base64(lines[1]);
  if (!blob || blob->size() != kSignatureBlob || (*blob)[0] != 'E' || ((*blob)[1] != 'd' && (*blob)[1] != 'D')) {
    return fail("The update signature is not a minisign Ed25519 signature");
  }
  std::array<std::uint8_t, 8> id{};
  std::copy_n(blob->begin() + 2, id.size(), id.begin());
  // Comparing ids first gives a wrong key its own message. A matching id proves nothing yet; the
  // signature check below decides.
  if (id != key.key_id) {
    return fail("The update was signed with another key (" + hex(id) + ", not " + hex(key.key_id) + ")");
  }
  const std::uint8_t* signature = blob->data() + 10;

  // Declared outside the branch because `signed_bytes` may point into it until the check below.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const auto* signed_bytes = reinterpret_cast<const std::uint8_t*>(message.data());
  std::size_t signed_size = message.size();
  if ((*blob)[1] == 'D') {
    crypto_generichash(digest.data(), digest.size(), signed_bytes, signed_size, nullptr, 0);
    signed_bytes = digest.data();
    signed_size = digest.size();
  }
  if (crypto_sign_verify_detached(signature, signed_bytes, signed_size, key.public_key.data()) != 0) {
    return fail("The update's signature does not match the download");
  }

  auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) {
    return fail("The update signature's trusted comment has no valid signature");
  }
  auto comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 signature bytes, without the letters and key id before
  // them, followed by the comment without its prefix. That binds the comment to this one
  // signature.
  std::vector<std::uint8_t> covered(signature, signature + crypto_sign_BYTES);
  covered.insert(covered.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), key.public_key.data()) != 0) {
    return fail("The update signature's trusted comment was not signed by the update key");
  }
  return {};
}

}  // namespace hushwave::shell
