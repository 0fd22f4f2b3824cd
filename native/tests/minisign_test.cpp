/*
 * Checks that a minisign signature is accepted for the exact file, key and trusted comment it was
 * made with, and refused once one of them changes. The tests start from one fixed key, one message
 * and two signature files, and the helpers split a file into lines, alter one decoded byte and put
 * it back together. Refusals are told apart by a fragment of the error text, so a case also proves
 * which check stopped it.
 */
#include "shell/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

using hushwave::shell::parse_minisign_key_setting;
using hushwave::shell::verify_minisign;

namespace {

// Made with the minisign tool itself (`minisign -G -W`, then `-S`, and `-S -l` for the legacy form),
// so the checks below hold against the real format, not our reading of it.
const std::string kKeySetting =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMUQzMkM4RjRDODU2NTMwNQpSV1FGVTFiSTlNZ3lIZmRvQXcwdm1mcmtQVFFW"
    "Z3cvSjhaa21vMDVFSVN2QVBDMXJ3eW15Y3lTYwo=";
// The final newline is part of the signed bytes; the "a shorter file" case drops nothing else.
const std::string kMessage = "hello hushwave\n";
const std::string kPrehashed =  // "ED": signs the BLAKE2b-512 hash of the file
    "untrusted comment: signature from minisign secret key\n"
    "RUQFU1bI9MgyHZCgqVJS7jZ43CgqZsGj57QNLmy5hejefkm/zy1DfOxHG6ef+XE0NCdVxA/1tl19evEkFzlf/w4upOXqMtyzggc=\n"
    "trusted comment: release 0.6.0\n"
    "bL3BGBa1+fjP6hC4T3HyNbv2jvS303dZVbqMi3Zr3JMupeH/N4PrBnAyMzD+sUCjAkAXlMRS3t2aP3B2GqFwCg==\n";
const std::string kLegacy =  // "Ed": signs the file itself
    "untrusted comment: signature from minisign secret key\n"
    "RWQFU1bI9MgyHfQPRiDTjcY4jjJnk7oupfjk8yZGvbjq4UtOAzcd/jd4UD6JeMcAcWWYedcD4+84nnXX+o6KHb2fnBupQhz0Zgg=\n"
    "trusted comment: legacy\n"
    "NVX90uBt7wZtvtUAyfwVLcYKlc3yhJXIKc3kFfHZEMmx1SEjSyFwMDlecvBztvvgybuGPJRalMszf+DDVaz2DA==\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text after the last newline is dropped. The signature constants end in a newline, so joined()
  // gives them back unchanged.
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + '\n';
  return out;
}

std::vector<unsigned char> decode(const std::string& b64) {
  // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
  // always enough; it is cut to the real length below.
  std::vector<unsigned char> out(b64.size());
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(out.data(), out.size(), b64.data(), b64.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  out.resize(length);
  return out;
}

std::string encode(const std::vector<unsigned char>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length from libsodium counts the terminating NUL, which must not end up in the
  // string.
  out.resize(out.size() - 1);
  return out;
}

// The signature file with one byte of a Base64 line's content flipped.
std::string flip_byte(const std::string& file, std::size_t line, std::size_t byte) {
  auto lines = lines_of(file);
  auto bytes = decode(lines[line]);
  // Both indexes count from zero, and at() throws if the offset lies past the decoded line.
  bytes.at(byte) ^= 0x01;
  lines[line] = encode(bytes);
  return joined(lines);
}

}  // namespace

TEST(Minisign, AcceptsBothSignatureFormsOfTheMinisignTool) {
  auto key = parse_minisign_key_setting(kKeySetting);
  ASSERT_TRUE(key) << key.error();
  // The second call runs only when the expectation fails, so error() is never asked of a success.
  EXPECT_TRUE(verify_minisign(*key, kPrehashed, kMessage)) << verify_minisign(*key, kPrehashed, kMessage).error();
  EXPECT_TRUE(verify_minisign(*key, kLegacy, kMessage)) << verify_minisign(*key, kLegacy, kMessage).error();
}

TEST(Minisign, RefusesEveryAlteredField) {
  auto key = parse_minisign_key_setting(kKeySetting);
  ASSERT_TRUE(key);
  auto other_comment = lines_of(kPrehashed);
  other_comment[2] = "trusted comment: release 9.9.9";
  auto three_lines = lines_of(kPrehashed);
  three_lines.pop_back();
  struct Case {
    const char* what;
    std::string signature;
    std::string message;
    const char* error;
  };
  // The decoded signature line holds two algorithm bytes, eight key id bytes and 64 signature
  // bytes. Offset 1 therefore turns "ED" into "EE", offset 3 hits the key id and offset 40 the
  // signature. The signature does not cover the key id, so only comparing the ids can refuse that
  // case. The last line signs the signature together with the trusted comment, so changing either
  // the comment or that line gives the same error.
  const Case cases[] = {
      {"one byte of the file", kPrehashed, "hello hushwavf\n", "does not match the download"},
      {"a shorter file", kPrehashed, "hello hushwave", "does not match the download"},
      {"legacy form, one byte of the file", kLegacy, "Hello hushwave\n", "does not match the download"},
      {"the signature", flip_byte(kPrehashed, 1, 40), kMessage, "does not match the download"},
      {"the key id", flip_byte(kPrehashed, 1, 3), kMessage, "signed with another key"},
      {"the algorithm", flip_byte(kPrehashed, 1, 1), kMessage, "not a minisign Ed25519 signature"},
      {"the trusted comment", joined(other_comment), kMessage, "trusted comment was not signed"},
      {"the global signature", flip_byte(kPrehashed, 3, 10), kMessage, "trusted comment was not signed"},
      {"a missing line", joined(three_lines), kMessage, "not a minisign signature file"},
  };
  for (const auto& c : cases) {
    auto verdict = verify_minisign(*key, c.signature, c.message);
    ASSERT_FALSE(verdict) << c.what;
    EXPECT_NE(verdict.error().find(c.error), std::string::npos) << c.what << ": " << verdict.error();
  }
}

TEST(Minisign, RefusesAnotherKeyEvenUnderTheSameId) {
  auto key = parse_minisign_key_setting(kKeySetting);
  ASSERT_TRUE(key);
  auto impostor = *key;
  // The key id stays as it was, so the id comparison passes and only the signature check can
  // refuse this key.
  impostor.public_key[5] ^= 0x80;
  auto verdict = verify_minisign(impostor, kPrehashed, kMessage);
  ASSERT_FALSE(verdict);
  EXPECT_NE(verdict.error().find("does not match the download"), std::string::npos) << verdict.error();
}

TEST(Minisign, KeySettingIsTheBase64OfThePublicKeyFile) {
  // Catches a constant damaged where it is split over two source lines.
  EXPECT_EQ(kKeySetting.size(), 152u);
  auto key = parse_minisign_key_setting(kKeySetting);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key_id[0], 0x05);  // id 1D32C8F4C8565305, stored little-endian
  EXPECT_EQ(key->key_id[7], 0x1D);
  struct Case {
    std::string setting;
    const char* error;
  };
  // The first setting fails while decoding. The other two decode well but lack the two-line shape
  // of a key file, even when the key line itself is complete.
  const Case cases[] = {
      {"not base64!", "not Base64"},
      {encode({'R', 'W', 'Q', '\n'}), "not a minisign public-key file"},
      // The key line alone, without the file around it.
      {encode([] {
         std::string line = "RWQFU1bI9MgyHfdoAw0vmfrkPTQVgw/J8Zkmo05EISvAPC1rwymycySc\n";
         return std::vector<unsigned char>(line.begin(), line.end());
       }()),
       "not a minisign public-key file"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_minisign_key_setting(c.setting);
    ASSERT_FALSE(parsed) << c.setting;
    EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
  }
}
