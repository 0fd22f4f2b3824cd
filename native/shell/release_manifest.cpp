/*
 * Reads a release manifest into an offer for one target, and orders version texts. Both rest on
 * `parse_version`, so the version in an offer is one that `compare_versions` can order. A missing
 * field that the update needs fails the parse, while notes and date may stay empty. The signature
 * is only decoded from Base64 here; checking it against a key is a separate step.
 */
#include "shell/release_manifest.h"

#include <sodium.h>

#include <array>
#include <charconv>
#include <vector>

#include "bridge/json.h"

namespace hushwave::shell {
namespace {

struct Version {
  std::array<unsigned long, 3> core{};
  std::string pre;  // empty for a release
};

// Splits "v1.12.0-beta.2" into core {1, 12, 0} and pre "beta.2". A missing or extra number, a
// sign, or a number too large for its type gives nullopt.
std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  Version v;
  // The suffix is cut off before the split at dots, since it may have dots of its own. The first
  // dash counts, so "1.0.0-rc-1" has the suffix "rc-1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (v.pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    auto end = i < 2 ? text.find('.') : text.size();
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    auto part = text.substr(0, end);
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v.core[i]);
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  return v;
}

std::optional<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // A value of another type counts as absent, so a number under "notes" is ignored, while one
  // under "version" fails the manifest.
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> decode_signature(const std::string& base64) {
  // Room for three bytes per four characters plus one spare group, cut to the decoded length
  // below.
  std::string out(base64.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), base64.data(), base64.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != base64.data() + base64.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace

std::string_view release_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

Result<ReleaseOffer> parse_release_manifest(std::string_view json, std::string_view target) {
  // With exceptions off, a syntax error gives a discarded value instead of throwing.
  Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("The release manifest is not a JSON object");
  ReleaseOffer offer;
  auto version = optional_text(doc, "version");
  if (!version || !parse_version(*version)) return fail("The release manifest has no valid version");
  offer.version = *version;
  if (offer.version.starts_with('v')) offer.version.erase(0, 1);
  offer.notes = optional_text(doc, "notes");
  offer.date = optional_text(doc, "pub_date");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return fail("The release manifest lists no platforms");
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object()) {
    return fail("The release manifest has no update for " + std::string(target));
  }
  auto url = optional_text(*entry, "url");
  auto signature = optional_text(*entry, "signature");
  if (!url || url->empty()) return fail("The release manifest gives no address for the update");
  if (!signature) return fail("The release manifest gives no signature for the update");
  auto decoded = decode_signature(*signature);
  if (!decoded) return fail("The release manifest's signature is not Base64 text");
  offer.url = *url;
  offer.signature = std::move(*decoded);
  return offer;
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto x = parse_version(a);
  auto y = parse_version(b);
  if (!x || !y) return std::nullopt;
  // The parts compare as numbers from left to right, so 1.10.0 comes after 1.9.0.
  if (x->core != y->core) return x->core < y->core ? -1 : 1;
  if (x->pre == y->pre) return 0;
  if (x->pre.empty()) return 1;
  if (y->pre.empty()) return -1;
  // Two pre-releases of the same core compare as plain text, so "alpha" comes before "beta".
  return x->pre < y->pre ? -1 : 1;
}

}  // namespace hushwave::shell
