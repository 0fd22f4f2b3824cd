/** A host → page ordered channel. Created by the page, passed to a command as an argument. */
export interface Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  /** Argument form the host decodes as this channel. */
  toJSON(): { $channel: number };
  /** Hands on nothing more; a byte channel lets its stream go. */
  close(): void;
}

export interface ChannelOptions {
  /**
   * Also read the channel's byte stream (bulk data such as captured sound): its bytes come to the
   * listener as ArrayBuffers of whole interleaved stereo 32-bit float frames, each its own.
   */
  bytes?: boolean;
}

/**
 * Events the host sends unasked, by name, with their payloads. The host keeps the same closed
 * list and refuses to emit anything else.
 */
export interface HostEventMap {
  /** Progress of a binary `POST` to `hushwave://app/_host/<route>?requestId=<id>`, 0 to 1. */
  "route-progress": { requestId: string; route: string; progress: number };
  /** A tray menu entry of the page's menu was chosen ("show" and "quit" stay with the host). */
  "tray-menu-item": { id: string };
  /** A global shortcut the page registered was pressed; `shortcut` is the text it registered. */
  "global-shortcut": { shortcut: string; state: string };
}

export type HostEventName = keyof HostEventMap;

/** The native host as the front end sees it. */
export interface Host {
  /** Runs a host command (`name`) or plug-in command (`plugin:NAME|command`). Rejects with the host's error text. */
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  createChannel<T>(onmessage?: (message: T) => void, options?: ChannelOptions): Channel<T>;
  /**
   * POSTs `body` to the host route `hushwave://app/_host/<route>` and resolves with the answer's
   * bytes: for data JSON would bloat. Rejects with the host's text when the route refuses.
   */
  postBytes(route: string, body: ArrayBufferView | ArrayBuffer): Promise<ArrayBuffer>;
  /** Calls `handler` for every `event` the host emits, in order, until the returned function is called. */
  listen<E extends HostEventName>(
    event: E,
    handler: (payload: HostEventMap[E]) => void,
  ): () => void;
}
