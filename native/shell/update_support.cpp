#include "shell/update_support.h"

namespace hushwave::shell {

std::string_view update_mode(const std::string& update_endpoint, const std::string& public_key,
                             const platform::InstallTree& tree) {
  // A distribution's package is updated by its package manager whatever this build was told.
  if (!tree.writable) return "package-manager";
  // Without a key nothing downloaded could be trusted.
  if (update_endpoint.empty() || public_key.empty()) return "off";
  return "self";
}

void register_update_support_command(bridge::Dispatcher& dispatcher, std::string update_endpoint,
                                     std::string public_key, platform::InstallTree tree) {
  dispatcher.add_command("get_update_support",
                         [mode = std::string(update_mode(update_endpoint, public_key, tree))](const bridge::Args&) {
                           return bridge::Reply::success(Json{{"mode", mode}});
                         });
}

}  // namespace hushwave::shell
