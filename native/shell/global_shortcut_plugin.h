#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/result.h"
#include "bridge/dispatcher.h"
#include "platform/global_shortcuts.h"

namespace hushwave::shell {

// The system-wide shortcuts of the host (the panel's) and of the page, over the platform's key
// grabs, which the slot may not have (headless, or a desktop without them). Main thread only.
class ShortcutRegistry {
 public:
  explicit ShortcutRegistry(const std::shared_ptr<platform::GlobalShortcuts>& grabs) : grabs_(grabs) {}

  // The host's own combination; the page can neither take nor release it.
  Status add_host(std::string_view accelerator, std::function<void()> on_press);
  // A page's combination: each press reaches the page sink with the text it was registered as.
  // Registering one the page already has succeeds without a second grab.
  Status add_page(std::string_view accelerator);
  Status remove_page(std::string_view accelerator);
  void set_page_sink(std::function<void(const std::string& accelerator)> sink) { page_sink_ = std::move(sink); }

 private:
  struct Entry {
    bool host = false;
    std::string accelerator;
  };
  Status grab(const platform::KeyCombo& combo, std::function<void()> on_press);

  const std::shared_ptr<platform::GlobalShortcuts>& grabs_;
  std::map<platform::KeyCombo, Entry> entries_;
  std::function<void(const std::string&)> page_sink_;
};

// plugin:global-shortcut|register and |unregister, each with {shortcuts: [accelerator, ...]}.
void register_global_shortcut_plugin(bridge::Dispatcher& dispatcher, ShortcutRegistry& registry);

}  // namespace hushwave::shell
