import { invoke as hostInvoke } from "./index";

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

/** The host's text when the desktop lets no application grab keys. */
export const GLOBAL_SHORTCUTS_UNAVAILABLE = "Global shortcuts are not available";

export function isGlobalShortcutRegistered(
  shortcut: string,
  invoke: Invoke = hostInvoke,
): Promise<boolean> {
  return invoke<boolean>("plugin:global-shortcut|is_registered", { shortcut });
}

export async function registerGlobalShortcut(
  shortcut: string,
  invoke: Invoke = hostInvoke,
): Promise<void> {
  await invoke("plugin:global-shortcut|register", { shortcuts: [shortcut] });
}

export async function unregisterGlobalShortcut(
  shortcut: string,
  invoke: Invoke = hostInvoke,
): Promise<void> {
  await invoke("plugin:global-shortcut|unregister", { shortcuts: [shortcut] });
}
