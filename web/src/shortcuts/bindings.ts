import { defineItem } from "../storage";
import { DEFAULT_SHORTCUTS, type ShortcutAction, type ShortcutBinding } from "./keys";

// Defined on use, not at load, so this module may be imported before storage is installed.
const item = () =>
  defineItem<ShortcutBinding[]>("sync:shortcutBindings", {
    fallback: DEFAULT_SHORTCUTS.map((b) => ({ ...b })),
  });

const ACTIONS = new Set<string>(DEFAULT_SHORTCUTS.map((b) => b.action));

const isBinding = (value: unknown): value is ShortcutBinding => {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.action === "string" &&
    ACTIONS.has(v.action) &&
    typeof v.label === "string" &&
    typeof v.key === "string" &&
    v.key !== ""
  );
};

export const defaultShortcuts = (): ShortcutBinding[] => DEFAULT_SHORTCUTS.map((b) => ({ ...b }));

/** The stored bindings, or the defaults when nothing usable is stored. */
export async function loadShortcuts(): Promise<ShortcutBinding[]> {
  const stored = await item().getValue();
  if (!Array.isArray(stored)) return defaultShortcuts();
  const usable = stored.filter(isBinding);
  return usable.length > 0 ? usable : defaultShortcuts();
}

export async function saveShortcuts(bindings: readonly ShortcutBinding[]): Promise<void> {
  await item().setValue(bindings.map((b) => ({ ...b })));
}

/** The list with one action's key replaced (duplicates across actions are allowed). */
export function rebind(
  bindings: readonly ShortcutBinding[],
  action: ShortcutAction,
  key: string,
): ShortcutBinding[] {
  return bindings.map((b) => (b.action === action ? { ...b, key } : { ...b }));
}
