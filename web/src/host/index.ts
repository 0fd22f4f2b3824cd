import type { Host } from "./types";
import { createWebKitHost } from "./webkit-host";

export type { Channel, Host } from "./types";

const UNAVAILABLE = "The native host is not available.";

let installed: Host | null = null;

/** The host this page talks to; tests install a FakeHost with setHost. */
export function getHost(): Host {
  if (!installed) installed = (typeof window !== "undefined" && createWebKitHost()) || null;
  if (!installed) {
    return {
      invoke: () => Promise.reject(new Error(UNAVAILABLE)),
      createChannel: () => {
        throw new Error(UNAVAILABLE);
      },
    };
  }
  return installed;
}

export function setHost(host: Host | null): void {
  installed = host;
}

export function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  return getHost().invoke<T>(name, args);
}
