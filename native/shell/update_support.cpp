#include "shell/update_support.h"

namespace hushwave::shell {

std::string_view update_mode(const std::string& update_endpoint, const platform::InstallTree& tree) {
  // A distribution's package is updated by its package manager whatever this build was told.
  if (!tree.writable) return "package-manager";
  if (update_endpoint.empty()) return "off";
  return "self";
}

void register_update_support_command(bridge::Dispatcher& dispatcher, std::string update_endpoint,
                                     platform::InstallTree tree) {
  dispatcher.add_command("get_update_support",
                         [mode = std::string(update_mode(update_endpoint, tree))](const bridge::Args&) {
                           return bridge::Reply::success(Json{{"mode", mode}});
                         });
}

}  // namespace hushwave::shell
