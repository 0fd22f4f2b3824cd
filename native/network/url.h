#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hushwave::network {

// An absolute http(s)-style address split by RFC 3986. The parser is strict where a lax one
// would let two parsers disagree about where a request goes: the authority may hold only
// ASCII host names, IP literals and a decimal port; anything odd there is refused.
struct Url {
  std::string scheme;                   // lower case
  std::optional<std::string> userinfo;  // as written
  std::string host;                     // lower case; IPv6 literals keep their brackets
  std::optional<int> port;              // only when written
  std::string path;                     // percent-encoded, "/" when empty
  std::optional<std::string> query;     // percent-encoded

  int effective_port() const;  // the written port, else the scheme's default (0 when unknown)
  // The form to send: fragment dropped, stray characters in path and query percent-encoded.
  std::string serialize() const;
};

std::optional<Url> parse_url(std::string_view text);

// An address a request may go to, in the normalised form to send, or why it may not.
using Vetted = Result<std::string>;

// Decodes %XX escapes (and "+" as a space, as in form data); nullopt for a broken escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

}  // namespace hushwave::network
