import { signal } from "@preact/signals";

/** Why this desktop has no global shortcuts, once their registration found out; else null. */
export const globalShortcutsUnavailable = signal<string | null>(null);
