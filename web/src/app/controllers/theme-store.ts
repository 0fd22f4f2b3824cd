import { signal } from "@preact/signals";
import { logFailure } from "../../log/log-failure";
import type { StorageItem } from "../../storage";
import { DEFAULT_THEME, isThemeId, type ThemeId } from "../model/themes";

export interface ThemeRoot {
  setAttribute(name: string, value: string): void;
}

/** The current theme, written to the root's `data-theme` and kept in storage. */
export function createThemeStore(item: StorageItem<string>, root: ThemeRoot) {
  const current = signal<ThemeId>(DEFAULT_THEME);
  const apply = (id: ThemeId) => {
    current.value = id;
    root.setAttribute("data-theme", id);
  };
  let watching = false;
  return {
    current,
    async init(): Promise<void> {
      const stored = await item
        .getValue()
        .catch(logFailure("[settings]", "reading the theme", null));
      apply(isThemeId(stored) ? stored : current.value);
      if (watching) return;
      watching = true;
      item.watch((value) => {
        if (isThemeId(value)) apply(value);
      });
    },
    async set(id: ThemeId): Promise<void> {
      apply(id);
      // The theme is in effect at once; only the next start would open in the old one.
      await item.setValue(id).catch(logFailure("[settings]", "storing the theme"));
    },
  };
}

export type ThemeStore = ReturnType<typeof createThemeStore>;
