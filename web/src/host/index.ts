import type { Host, HostEventMap, HostEventName } from "./types";
import { createWebKitHost } from "./webkit-host";

export type { Channel, ChannelOptions, Host, HostEventMap, HostEventName } from "./types";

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
      // Without a host no event ever comes; listening is harmless.
      listen: () => () => {},
      postBytes: () => Promise.reject(new Error(UNAVAILABLE)),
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

export function listen<E extends HostEventName>(
  event: E,
  handler: (payload: HostEventMap[E]) => void,
): () => void {
  return getHost().listen(event, handler);
}
