#pragma once

#include <string>

#include "bridge/dispatcher.h"
#include "platform/http_client.h"
#include "platform/install_tree.h"
#include "platform/tree_installer.h"

namespace hushwave::shell {

struct UpdaterSettings {
  std::string endpoint;    // the release manifest's HTTPS address; empty: updates off
  std::string public_key;  // the Base64 text of the minisign public-key file
  std::string current_version;
  platform::InstallTree tree;
};

// The largest release manifest and update archive taken.
inline constexpr std::size_t kReleaseManifestLimit = 1024 * 1024;
inline constexpr std::size_t kUpdateArchiveLimit = 256 * 1024 * 1024;

// plugin:updater|check, download, install and download_and_install. Download progress goes to
// the `onEvent` channel as {event: "Started", data: {contentLength}}, {event: "Progress", data:
// {chunkLength}} and {event: "Finished"}. Nothing is unpacked before the signature holds, and
// the install tree changes in one rename or not at all.
void register_updater_plugin(bridge::Dispatcher& dispatcher, platform::HttpClient* http,
                             platform::TreeInstaller* installer, UpdaterSettings settings);

}  // namespace hushwave::shell
