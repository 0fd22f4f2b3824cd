/*
 * Splits absolute addresses into a Url, writes them back in normalised form and decodes percent
 * escapes. parse_url works from left to right: scheme, authority, then path and query, returning
 * nullopt at the first part it refuses. Scheme and host are lowered and stray characters encoded
 * on the way, so serialize can simply join the pieces.
 */
#include "network/url.h"

#include <algorithm>
#include <cctype>

namespace hushwave::network {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that is_hex accepts; "b" gives 98 - 97 + 10 = 11.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// Characters RFC 3986 allows in a path or query as written (sub-delims, ":", "@", "/", "?").
bool is_path_char(char c) {
  if (is_alpha(c) || is_digit(c)) return true;
  return std::string_view("-._~!$&'()*+,;=:@/?%").find(c) != std::string_view::npos;
}

// Keeps valid escapes, encodes everything else a strict parser would choke on.
std::string encode_stray(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A percent sign stays when two hex digits follow and becomes "%25" otherwise: "%41" is kept,
    // "50%" turns into "50%25", and a space into "%20". Existing escapes are therefore not encoded
    // twice.
    bool valid_escape = c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
    if ((c != '%' && is_path_char(c)) || valid_escape) {
      out += c;
    } else {
      // The unsigned type matters for bytes above 127: as a negative char, the shift would give an
      // index outside kHex.
      auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

bool valid_reg_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.find("..") != std::string_view::npos) return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_'; });
}

// Checks the shape, not the address: brackets, at least one colon, and hex digits, colons or dots
// between. The shortest text accepted is "[::]".
bool valid_ip_literal(std::string_view host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  auto inner = host.substr(1, host.size() - 2);
  if (inner.find(':') == std::string_view::npos) return false;
  return std::all_of(inner.begin(), inner.end(), [](char c) { return is_hex(c) || c == ':' || c == '.'; });
}

}  // namespace

int Url::effective_port() const {
  if (port) return *port;
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

std::string Url::serialize() const {
  std::string out = scheme + "://";
  // Appends one piece at a time: GCC 12 misreports `":" + string` temporaries under -Wrestrict.
  if (userinfo) out.append(*userinfo).append("@");
  out += host;
  if (port) out.append(":").append(std::to_string(*port));
  out += path;
  if (query) out.append("?").append(*query);
  return out;
}

std::optional<Url> parse_url(std::string_view text) {
  Url url;
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
  auto scheme = text.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(),
                   [](char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; })) {
    return std::nullopt;
  }
  url.scheme = lower(scheme);
  auto rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);

  // The authority ends at the first "/", "?" or "#", so an "@" or ":" further on cannot be taken
  // for user info or a port.
  auto authority_end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  // Splitting at the last "@" puts any earlier one into the user info, where it is not an allowed
  // character, so "a@b@host" is refused.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    auto info = authority.substr(0, at);
    bool ok = std::all_of(info.begin(), info.end(), [](char c) {
      return is_alpha(c) || is_digit(c) || std::string_view("-._~!$&'()*+,;=:%").find(c) != std::string_view::npos;
    });
    if (!ok) return std::nullopt;
    url.userinfo = std::string(info);
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  // A bracketed host is cut at its closing bracket first, because the colons inside would
  // otherwise look like the start of a port.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
    if (!valid_ip_literal(host)) return std::nullopt;
  } else {
    if (auto c = authority.find(':'); c != std::string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
      if (port.empty()) return std::nullopt;
    }
    if (!valid_reg_name(host)) return std::nullopt;
  }
  url.host = lower(host);
  if (!port.empty()) {
    // Five digits at most keeps stoi from overflowing, and the digit test keeps it from throwing
    // on other text. Leading zeros pass, so "00080" is stored as 80.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
    int value = std::stoi(std::string(port));
    if (value < 1 || value > 65535) return std::nullopt;
    url.port = value;
  }

  // The fragment goes first, so a "?" inside it does not start a query: "/a#b?c" leaves the path
  // "/a" and no query.
  auto fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  auto question = rest.find('?');
  auto path = rest.substr(0, question);
  url.path = path.empty() ? "/" : encode_stray(path);
  if (question != std::string_view::npos) url.query = encode_stray(rest.substr(question + 1));
  return url;
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie within the text, so "%4" at the end is a broken escape. "%41" becomes
      // 4 * 16 + 1 = 65, the letter "A".
      if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return std::nullopt;
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace hushwave::network
