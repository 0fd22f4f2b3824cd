import { invoke as hostInvoke } from "./index";

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

/** Launch at login, through the host's autostart plug-in. Each rejects with the host's text. */
export function isAutostartEnabled(invoke: Invoke = hostInvoke): Promise<boolean> {
  return invoke<boolean>("plugin:autostart|is_enabled");
}

export async function enableAutostart(invoke: Invoke = hostInvoke): Promise<void> {
  await invoke("plugin:autostart|enable");
}

export async function disableAutostart(invoke: Invoke = hostInvoke): Promise<void> {
  await invoke("plugin:autostart|disable");
}
