/** A host → page ordered channel. Created by the page, passed to a command as an argument. */
export interface Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  /** Argument form the host decodes as this channel. */
  toJSON(): { $channel: number };
}

/** The native host as the front end sees it. */
export interface Host {
  /** Runs a host command (`name`) or plug-in command (`plugin:NAME|command`). Rejects with the host's error text. */
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  createChannel<T>(onmessage?: (message: T) => void): Channel<T>;
}
