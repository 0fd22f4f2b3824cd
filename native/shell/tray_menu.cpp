/*
 * Turns a JSON array into the platform's menu items, all or nothing: the first bad entry ends the
 * parse with a text that says why. `list` checks the array and the limits and hands each entry to
 * `one`, which calls `list` again for a submenu's children. The depth travels as an argument,
 * while the entry count lives in the parser and spans the whole tree.
 */
#include "shell/tray_menu.h"

#include <string>

namespace hushwave::shell {
namespace {

// Entries of all levels together, separators and submenus included.
constexpr std::size_t kMaxEntries = 200;
// The top level is depth 1, so submenus may nest two deep; the items of a third would be at depth
// 4 and fail.
constexpr int kMaxDepth = 3;
// Counted in bytes, not characters: 100 two-byte letters just fit.
constexpr std::size_t kMaxText = 200;

struct Parser {
  std::size_t entries = 0;

  Result<std::vector<platform::MenuItem>> list(const Json& items, int depth) {
    if (!items.is_array()) return fail("Tray menu: `items` must be an array");
    if (depth > kMaxDepth) return fail("Tray menu: submenus nest too deep");
    std::vector<platform::MenuItem> out;
    for (const auto& entry : items) {
      // Counted before the entry is read, so a submenu counts ahead of its children and the 201st
      // entry fails unread.
      if (++entries > kMaxEntries) return fail("Tray menu: too many entries");
      auto item = one(entry, depth);
      if (!item) return fail(item.error());
      out.push_back(std::move(*item));
    }
    return out;
  }

  // A null counts as missing. A required field must be present but may be empty text.
  static Result<std::string> text_field(const Json& entry, const char* name, bool required) {
    auto found = entry.find(name);
    if (found == entry.end() || found->is_null()) {
      if (required) return fail(std::string("Tray menu: an entry needs `") + name + "`");
      return std::string();
    }
    if (!found->is_string()) return fail(std::string("Tray menu: `") + name + "` must be a string");
    auto text = found->get<std::string>();
    if (text.size() > kMaxText) return fail(std::string("Tray menu: `") + name + "` is too long");
    return text;
  }

  static Result<bool> flag(const Json& entry, const char* name, bool fallback) {
    auto found = entry.find(name);
    if (found == entry.end() || found->is_null()) return fallback;
    if (!found->is_boolean()) return fail(std::string("Tray menu: `") + name + "` must be a boolean");
    return found->get<bool>();
  }

  Result<platform::MenuItem> one(const Json& entry, int depth) {
    if (!entry.is_object()) return fail("Tray menu: an entry must be an object");
    auto kind = text_field(entry, "kind", true);
    if (!kind) return fail(kind.error());
    platform::MenuItem item;
    // A separator returns at once, so other fields on it are neither read nor checked.
    if (*kind == "separator") {
      item.kind = platform::MenuItemKind::Separator;
      return item;
    }
    if (*kind == "item") {
      item.kind = platform::MenuItemKind::Item;
    } else if (*kind == "check") {
      item.kind = platform::MenuItemKind::Check;
    } else if (*kind == "submenu") {
      item.kind = platform::MenuItemKind::Submenu;
    } else {
      return fail("Tray menu: unknown kind \"" + *kind + "\"");
    }
    // A submenu may leave out its id, which is then empty; an item or a check entry must give one.
    auto id = text_field(entry, "id", item.kind != platform::MenuItemKind::Submenu);
    auto text = text_field(entry, "text", true);
    auto enabled = flag(entry, "enabled", true);
    auto checked = flag(entry, "checked", false);
    if (!id) return fail(id.error());
    if (!text) return fail(text.error());
    if (!enabled) return fail(enabled.error());
    if (!checked) return fail(checked.error());
    item.id = std::move(*id);
    item.text = std::move(*text);
    item.enabled = *enabled;
    item.checked = *checked;
    if (item.kind == platform::MenuItemKind::Submenu) {
      auto children = entry.find("items");
      // Only absence is caught here; a null `items` reaches `list`, which rejects it as not an
      // array.
      if (children == entry.end()) return fail("Tray menu: a submenu needs `items`");
      auto parsed = list(*children, depth + 1);
      if (!parsed) return fail(parsed.error());
      item.children = std::move(*parsed);
    }
    return item;
  }
};

}  // namespace

std::vector<platform::MenuItem> minimal_tray_menu() {
  return {
      {platform::MenuItemKind::Item, "show", "Show Hushwave", true, false, {}},
      {platform::MenuItemKind::Item, "quit", "Quit Hushwave", true, false, {}},
  };
}

// A fresh parser for each call starts the entry count at zero.
Result<std::vector<platform::MenuItem>> parse_tray_menu(const Json& items) { return Parser{}.list(items, 1); }

}  // namespace hushwave::shell
