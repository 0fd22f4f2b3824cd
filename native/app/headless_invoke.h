#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "platform/event_loop.h"

namespace hushwave::app {

struct InvokeOptions {
  std::optional<std::string> command;  // none: read {"cmd","args"} lines from the input
  std::string args_json = "{}";
  double keep_alive_seconds = 0;  // --for
};

// Parses the words after "invoke". Returns an error text for bad usage.
std::variant<InvokeOptions, std::string> parse_invoke_options(const std::vector<std::string>& words);

// Runs host commands without a window, through the same dispatcher as the web view. An argument
// whose value is the text "$channel" gets a new channel whose messages are printed one per line.
// Returns the process exit code: 0 when every command succeeded.
int run_headless_invoke(const InvokeOptions& options, bridge::Dispatcher& dispatcher, platform::EventLoop& loop,
                        std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace hushwave::app
