export { defaultShortcuts, loadShortcuts, rebind, saveShortcuts } from "./bindings";
export {
  DEFAULT_SHORTCUTS,
  eventToKey,
  formatKeyForDisplay,
  type KeyEventLike,
  matchesShortcut,
  type ShortcutAction,
  type ShortcutBinding,
} from "./keys";
