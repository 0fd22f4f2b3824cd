#include "shell/update_support.h"

namespace hushwave::shell {

std::string_view update_mode(const std::string& update_endpoint, const std::string& public_key,
                             const platform::InstallTree& tree) {
  // Without a key nothing downloaded could be trusted. A build with updates off says so first,
  // whatever its tree: a source build is not a distribution's package.
  if (update_endpoint.empty() || public_key.empty()) return "off";
  // A distribution's package is updated by its package manager.
  if (!tree.writable) return "package-manager";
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
