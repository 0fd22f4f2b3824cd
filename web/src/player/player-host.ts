import type { Channel, ChannelOptions } from "../host";

/** The native host as the player uses it: injected, so tests drive the in-memory fake. */
export interface PlayerHost {
  /** Rejects with the host's error text. */
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  createChannel<T>(onmessage?: (message: T) => void, options?: ChannelOptions): Channel<T>;
  /** Rejects with the host's error text. */
  postBytes(route: string, body: ArrayBufferView | ArrayBuffer): Promise<ArrayBuffer>;
}

/** The text a failure shows the user, whatever was thrown. */
export function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
