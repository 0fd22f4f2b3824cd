/*
 * Hands addresses from the page to the desktop's default handler once they match a fixed list of
 * schemes. The checks come before the look at the backend, so an address out of scope gets the
 * same answer in every build.
 */
#include "shell/opener_plugin.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace hushwave::shell {
namespace {

// The opener's scope in the main window's permissions: "http://*", "https://*", "mailto:*", "tel:*".
constexpr std::array<std::string_view, 4> kScope{"http://", "https://", "mailto:", "tel:"};

// The size test comes first because std::equal reads as many characters of `text` as `prefix` has.
// The casts are needed since tolower is undefined for negative values, which bytes above 0x7f are
// where char is signed.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool has_control_character(std::string_view text) {
  // The cast also keeps UTF-8 bytes from 0x80 up from turning negative and counting as below 0x20.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

Status check_scope(const std::string& url) {
  bool in_scope = std::any_of(kScope.begin(), kScope.end(),
                              [&](std::string_view prefix) { return starts_with_ignoring_case(url, prefix); });
  if (!in_scope) return fail("The opener only opens http:, https:, mailto: and tel: addresses, not " + url);
  // A handler gets the address as one argument; a line break in it is never a real address.
  if (has_control_character(url)) return fail("The opener refuses an address with control characters");
  return {};
}

}  // namespace

void register_opener_plugin(bridge::Dispatcher& dispatcher, platform::UrlOpener* opener) {
  dispatcher.add_plugin_command("opener", "open_url", [opener](const bridge::Args& args) {
    auto url = args.required<std::string>("url");
    if (auto allowed = check_scope(url); !allowed) return bridge::Reply::failure(allowed.error());
    if (!opener) return bridge::Reply::failure("The opener plug-in has no url opener in this build");
    if (auto opened = opener->open(url); !opened) {
      return bridge::Reply::failure("Could not open " + url + ": " + opened.error());
    }
    return bridge::Reply::success();
  });
}

}  // namespace hushwave::shell
