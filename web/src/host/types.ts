/** A host → page ordered channel. Created by the page, passed to a command as an argument. */
export interface Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  /** Argument form the host decodes as this channel. */
  toJSON(): { $channel: number };
}

/**
 * Events the host sends unasked, by name, with their payloads. The host keeps the same closed
 * list and refuses to emit anything else.
 */
export interface HostEventMap {
  /** Progress of a binary `POST` to `hushwave://app/_host/<route>?requestId=<id>`, 0 to 1. */
  "route-progress": { requestId: string; route: string; progress: number };
}

export type HostEventName = keyof HostEventMap;

/** The native host as the front end sees it. */
export interface Host {
  /** Runs a host command (`name`) or plug-in command (`plugin:NAME|command`). Rejects with the host's error text. */
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  createChannel<T>(onmessage?: (message: T) => void): Channel<T>;
  /** Calls `handler` for every `event` the host emits, in order, until the returned function is called. */
  listen<E extends HostEventName>(
    event: E,
    handler: (payload: HostEventMap[E]) => void,
  ): () => void;
}
