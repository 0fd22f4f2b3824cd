import { invoke as hostInvoke } from "./index";

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

export interface NotificationOptions {
  title: string;
  body?: string;
}

/** The host grants exactly when the desktop has a notification service. */
export type NotificationPermission = "granted" | "denied";

/** Whether a notification would reach the desktop's notification service now. */
export function isPermissionGranted(invoke: Invoke = hostInvoke): Promise<boolean> {
  return invoke<boolean>("plugin:notification|is_permission_granted");
}

export function requestPermission(invoke: Invoke = hostInvoke): Promise<NotificationPermission> {
  return invoke<NotificationPermission>("plugin:notification|request_permission");
}

/**
 * Shows a system notification. Rejects with the host's text: no service on the desktop, an
 * empty title, or the service's own failure.
 */
export async function sendNotification(
  options: NotificationOptions,
  invoke: Invoke = hostInvoke,
): Promise<void> {
  await invoke("plugin:notification|notify", { options });
}
