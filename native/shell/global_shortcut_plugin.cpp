/*
 * Keeps one table of system-wide key combinations, keyed by the parsed combination rather than its
 * text, and marks each entry as the host's or the page's. Registering parses the text, checks the
 * table, takes the platform's grab and only then writes the entry, so a failed grab leaves nothing
 * behind in the table. The page's two commands go through the same registry, one list element at a
 * time.
 */
#include "shell/global_shortcut_plugin.h"

#include "shell/accelerator.h"

namespace hushwave::shell {

Status ShortcutRegistry::grab(const platform::KeyCombo& combo, std::function<void()> on_press) {
  if (!grabs_) return fail("Global shortcuts are not available in this build");
  // An empty reason means that the backend can take grabs.
  if (auto reason = grabs_->unavailable_reason(); !reason.empty()) return fail(reason);
  return grabs_->grab(combo, std::move(on_press));
}

Status ShortcutRegistry::add_host(std::string_view accelerator, std::function<void()> on_press) {
  auto combo = parse_accelerator(accelerator);
  if (!combo) return fail(combo.error());
  // Two spellings of one combination collide here: after "Command+Shift+L", "CmdOrCtrl+Shift+L" is
  // refused too.
  if (entries_.count(*combo)) return fail("The shortcut \"" + std::string(accelerator) + "\" is already registered");
  if (auto grabbed = grab(*combo, std::move(on_press)); !grabbed) return grabbed;
  entries_[*combo] = {true, std::string(accelerator)};
  return {};
}

Status ShortcutRegistry::add_page(std::string_view accelerator) {
  auto combo = parse_accelerator(accelerator);
  if (!combo) return fail(combo.error());
  if (auto found = entries_.find(*combo); found != entries_.end()) {
    // The first text stays in force: presses still report the earlier spelling, even when this
    // call used another.
    if (!found->second.host) return {};
    return fail("The shortcut \"" + std::string(accelerator) + "\" is already registered");
  }
  // The callback outlives this call, so it owns a copy of the text. It also holds `this`, so the
  // registry must stay at its address while the grab lives. The sink is looked up at each press
  // and may be set later; until then presses are dropped.
  std::string text(accelerator);
  if (auto grabbed = grab(*combo,
                          [this, text] {
                            if (page_sink_) page_sink_(text);
                          });
      !grabbed) {
    return grabbed;
  }
  entries_[*combo] = {false, text};
  return {};
}

Status ShortcutRegistry::remove_page(std::string_view accelerator) {
  auto combo = parse_accelerator(accelerator);
  if (!combo) return fail(combo.error());
  auto found = entries_.find(*combo);
  // Removing a combination that is not registered succeeds, so a repeated call is harmless.
  if (found == entries_.end()) return {};
  if (found->second.host) return fail("The shortcut \"" + std::string(accelerator) + "\" belongs to the app");
  if (grabs_) grabs_->release(*combo);
  entries_.erase(found);
  return {};
}

namespace {

// Converts the whole list before a shortcut is touched, so one wrong element anywhere throws with
// the registry unchanged.
std::vector<std::string> accelerators(const bridge::Args& args) {
  auto list = args.required<Json>("shortcuts");
  if (!list.is_array()) throw bridge::ArgumentError("shortcuts must be an array of strings");
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (!item.is_string()) throw bridge::ArgumentError("shortcuts must be an array of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

void register_global_shortcut_plugin(bridge::Dispatcher& dispatcher, ShortcutRegistry& registry) {
  dispatcher.add_plugin_command("global-shortcut", "register", [&registry](const bridge::Args& args) {
    // Stops at the first failure and keeps what was added before it: if the second of three is
    // refused, the first stays registered and the third is not tried.
    for (const auto& accelerator : accelerators(args)) {
      if (auto added = registry.add_page(accelerator); !added) return bridge::Reply::failure(added.error());
    }
    return bridge::Reply::success();
  });
  dispatcher.add_plugin_command("global-shortcut", "unregister", [&registry](const bridge::Args& args) {
    for (const auto& accelerator : accelerators(args)) {
      if (auto removed = registry.remove_page(accelerator); !removed) return bridge::Reply::failure(removed.error());
    }
    return bridge::Reply::success();
  });
}

}  // namespace hushwave::shell
