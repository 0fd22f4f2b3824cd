#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hushwave::shell {

// The release service's answer, reduced to what this platform installs.
struct ReleaseOffer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;        // the signed tarball of the install tree
  std::string signature;  // the minisign signature file's text
};

// The platform entry this build reads from "platforms", such as "linux-x86_64".
std::string_view release_target();

// Reads {version, notes, pub_date, platforms: {TARGET: {url, signature}}}; the signature is
// the Base64 text of the minisign signature file.
Result<ReleaseOffer> parse_release_manifest(std::string_view json, std::string_view target);

// Orders "MAJOR.MINOR.PATCH" versions (a leading "v" and a "-pre" suffix allowed; a pre-release
// comes before its release). Nullopt when either is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace hushwave::shell
