#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "bridge/json.h"

namespace hushwave::bridge {

// One call from the page: {"cmd": name, "args": {...}}.
struct Request {
  std::string cmd;
  Json args;
};

// Parses a request from its JSON text or value; an error text for anything malformed.
std::variant<Request, std::string> parse_request_text(std::string_view text);
std::variant<Request, std::string> parse_request(const Json& message);

// "plugin:NAME|command" split into its two names; nullopt-like empty result for other names.
struct PluginCommand {
  std::string plugin;
  std::string command;
};
std::variant<std::monostate, PluginCommand, std::string> parse_plugin_command(std::string_view name);

}  // namespace hushwave::bridge
