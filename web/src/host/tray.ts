import { invoke as hostInvoke } from "./index";

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

/** One entry of the tray's menu as the host takes it. */
export interface TrayMenuEntry {
  kind: "item" | "check" | "separator" | "submenu";
  id?: string;
  text?: string;
  enabled?: boolean;
  checked?: boolean;
  items?: TrayMenuEntry[];
}

/** A straight (not premultiplied) RGBA image, rows top to bottom. */
export interface TrayIconImage {
  width: number;
  height: number;
  rgba: number[];
}

export const TRAY_ID = "tray";

/** The tray's id when the host has that tray, else null. */
export function findTray(
  id: string = TRAY_ID,
  invoke: Invoke = hostInvoke,
): Promise<string | null> {
  return invoke<string | null>("plugin:tray|get_by_id", { id });
}

export async function setTrayMenu(
  id: string,
  items: readonly TrayMenuEntry[],
  invoke: Invoke = hostInvoke,
): Promise<void> {
  await invoke("plugin:tray|set_menu", { id, items });
}

export async function setTrayIcon(
  id: string,
  image: TrayIconImage,
  invoke: Invoke = hostInvoke,
): Promise<void> {
  await invoke("plugin:tray|set_icon", { id, ...image });
}
