/*
 * Registers the page's notification commands: three that use the desktop's notification service,
 * and a table of others that only answer with a failure. The refused ones do no blocking work and
 * so keep the dispatcher's default place to run. For `notify`, the arguments are decoded before
 * the backend is looked at, so a bad title is reported even in a build without a backend.
 */
#include "shell/notification_plugin.h"

#include <array>
#include <string_view>

namespace hushwave::shell {
namespace {

using bridge::Reply;

constexpr const char* kNoBackend = "The notification plug-in has no notification service in this build";

// Permitted by the main window but not offered here: scheduling, channels and actions belong to
// mobile notification centres.
constexpr std::array<std::string_view, 13> kUnsupported{
    "batch",       "cancel",        "check_permissions", "create_channel",        "delete_channel",    "get_active",
    "get_pending", "list_channels", "permission_state",  "register_action_types", "register_listener", "remove_active",
    "show"};

// Builds the platform's notification from `options`, or throws ArgumentError, which the `notify`
// handler lets pass to its caller.
platform::Notification decode(const bridge::Args& args, const std::string& app_name) {
  auto options = args.required<Json>("options");
  if (!options.is_object()) {
    throw bridge::ArgumentError("invalid args `options` for command `" + args.command() + "`: expected an object");
  }
  // Wrapping the inner object in Args of its own, under the same command name, lets its fields be
  // read with the same typed accessors as top-level arguments.
  bridge::Args fields(args.command(), options);
  auto title = fields.required<std::string>("title");
  if (title.empty()) {
    throw bridge::ArgumentError("invalid args `title` for command `" + args.command() + "`: must not be empty");
  }
  // Only the title is mandatory; an absent body becomes empty text.
  return {app_name, std::move(title), fields.optional<std::string>("body").value_or("")};
}

}  // namespace

void register_notification_plugin(bridge::Dispatcher& dispatcher, platform::Notifications* notifications,
                                  std::string app_name) {
  // Asking the bus blocks, so every command with a backend runs on the worker pool.
  dispatcher.add_plugin_command(
      "notification", "is_permission_granted",
      [notifications](const bridge::Args&) {
        if (!notifications) return Reply::failure(kNoBackend);
        return Reply::success(notifications->service_exists());
      },
      bridge::RunOn::Worker);
  dispatcher.add_plugin_command(
      "notification", "request_permission",
      [notifications](const bridge::Args&) {
        if (!notifications) return Reply::failure(kNoBackend);
        // No prompt is involved: this is the same service query as above, answered in words
        // instead of a boolean.
        return Reply::success(notifications->service_exists() ? "granted" : "denied");
      },
      bridge::RunOn::Worker);
  // The name is moved into this handler, so nothing after this registration may use the `app_name`
  // parameter.
  dispatcher.add_plugin_command(
      "notification", "notify",
      [notifications, app_name = std::move(app_name)](const bridge::Args& args) {
        auto notification = decode(args, app_name);
        if (!notifications) return Reply::failure(kNoBackend);
        if (auto shown = notifications->show(notification); !shown) return Reply::failure(shown.error());
        return Reply::success();
      },
      bridge::RunOn::Worker);
  for (auto command : kUnsupported) {
    // A string_view cannot be joined with `+`, so the handler keeps an owned string for its
    // message.
    std::string name(command);
    dispatcher.add_plugin_command("notification", name, [name](const bridge::Args&) {
      return Reply::failure("plugin:notification|" + name +
                            " is not supported: Hushwave only shows notifications (notify) on this desktop");
    });
  }
}

}  // namespace hushwave::shell
