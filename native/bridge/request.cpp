/*
 * Turns page text into a Request and splits plug-in command names. Text passes a depth check, then
 * the JSON parser, then the shape check in parse_request. Malformed input at any step comes back
 * as an error text.
 */
#include "bridge/request.h"

#include <string>

#include "base/json_depth.h"

namespace hushwave::bridge {

Result<Request> parse_request(const Json& message) {
  if (!message.is_object()) return fail("Invalid request: expected an object with `cmd` and `args`");
  auto cmd = message.find("cmd");
  // The type test has to come before get_ref, which may only be used on a value that is a string.
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return fail("Invalid request: `cmd` must be a non-empty string");
  }
  Json args = Json::object();
  // Missing and null `args` both become an empty object; any other value is passed on unchanged.
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) args = *it;
  return Request{cmd->get<std::string>(), std::move(args)};
}

Result<Request> parse_request_text(std::string_view text) {
  if (json_nested_deeper_than(text, kMaxJsonDepth)) {
    return fail("Invalid request: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return fail("Invalid request: not valid JSON");
  return parse_request(message);
}

Result<std::optional<PluginCommand>> parse_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.substr(0, prefix.size()) != prefix) return std::optional<PluginCommand>();
  auto rest = name.substr(prefix.size());
  // "plugin:fs|read" leaves "fs|read" with the bar at 2, giving "fs" and "read". "plugin:fs",
  // "plugin:|read", "plugin:fs|" and "plugin:a|b|c" are all refused.
  auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size() ||
      rest.find('|', bar + 1) != std::string_view::npos) {
    return fail("Invalid plug-in command name: " + std::string(name));
  }
  return std::optional<PluginCommand>(
      PluginCommand{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))});
}

}  // namespace hushwave::bridge
