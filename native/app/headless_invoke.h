#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "platform/event_loop.h"
#include "platform/line_input.h"

namespace hushwave::app {

// The longest --for: far past any real run, and well inside what the loop's timers hold.
inline constexpr double kMaxKeepAliveSeconds = 365.0 * 24 * 60 * 60;

struct InvokeOptions {
  std::optional<std::string> command;  // none: read {"cmd","args"} lines from the input
  std::string args_json = "{}";
  double keep_alive_seconds = 0;  // --for
};

// Parses the words after "invoke". Fails with the usage text for bad usage.
Result<InvokeOptions> parse_invoke_options(const std::vector<std::string>& words);

// Runs host commands without a window, through the same dispatcher as the web view. An argument
// whose value is the text "$channel" gets a new channel whose messages are printed one per line.
// Without a command in `options`, commands come as lines of `input`, read on the loop while
// earlier ones run. Returns the process exit code: 0 when every command succeeded. Nothing it
// started runs after it returns.
int run_headless_invoke(const InvokeOptions& options, bridge::Dispatcher& dispatcher, platform::EventLoop& loop,
                        platform::LineInput& input, std::ostream& out, std::ostream& err);

}  // namespace hushwave::app
