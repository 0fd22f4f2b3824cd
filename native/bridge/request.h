#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/json.h"

namespace hushwave::bridge {

// One call from the page: {"cmd": name, "args": {...}}.
struct Request {
  std::string cmd;
  Json args;
};

// Arrays and objects nest at most this deep in a request or in arguments. Copying, comparing and
// printing a JSON value recurse once per level, so deeper input is refused before it is parsed.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses a request from its JSON text or value; an error text for anything malformed.
Result<Request> parse_request_text(std::string_view text);
Result<Request> parse_request(const Json& message);

// "plugin:NAME|command" split into its two names; nullopt for names without the "plugin:"
// prefix, an error text for a malformed plug-in name.
struct PluginCommand {
  std::string plugin;
  std::string command;
};
Result<std::optional<PluginCommand>> parse_plugin_command(std::string_view name);

}  // namespace hushwave::bridge
