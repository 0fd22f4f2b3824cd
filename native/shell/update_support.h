#pragma once

#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "platform/install_tree.h"

namespace hushwave::shell {

// How this installation gets its updates: "off" without an update endpoint or public key, else
// "package-manager" when the user cannot replace the installed program, else "self".
std::string_view update_mode(const std::string& update_endpoint, const std::string& public_key,
                             const platform::InstallTree& tree);

// get_update_support: {mode}, for Settings → About.
void register_update_support_command(bridge::Dispatcher& dispatcher, std::string update_endpoint,
                                     std::string public_key, platform::InstallTree tree);

}  // namespace hushwave::shell
