#include "platform/linux/pipewire_targets.h"

#include <glib.h>

#include <string>
#include <vector>

namespace hushwave::platform::linux_pulse {
namespace {

// Runs pw-metadata to its end; whether it ran and succeeded.
bool pw_metadata(std::vector<std::string> args) {
  std::string tool = "pw-metadata";
  std::vector<char*> argv{tool.data()};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, nullptr)) {
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

bool clear_target(std::uint32_t node) {
  const auto id = std::to_string(node);
  // The pulse server sets both keys; either one alone still holds the stream.
  const bool object = pw_metadata({"-d", id, "target.object"});
  const bool legacy = pw_metadata({"-d", id, "target.node"});
  return object && legacy;
}

}  // namespace hushwave::platform::linux_pulse
