import type { Channel } from "./types";

/** Channel registry shared by host implementations: ids are page-unique and never reused. */
export class ChannelRegistry {
  private nextId = 1;
  private readonly channels = new Map<number, Channel<unknown>>();

  /** `onClose` runs once, when the channel is closed. */
  create<T>(onmessage?: (message: T) => void, onClose?: () => void): Channel<T> {
    const id = this.nextId++;
    const channel: Channel<T> = {
      id,
      onmessage: onmessage ?? (() => {}),
      toJSON: () => ({ $channel: id }),
      close: () => {
        if (this.channels.delete(id)) onClose?.();
      },
    };
    this.channels.set(id, channel as Channel<unknown>);
    return channel;
  }

  /** Hands `message` to channel `id`'s listener; false when there is no such open channel. */
  deliver(id: number, message: unknown): boolean {
    const channel = this.channels.get(id);
    if (!channel) return false;
    try {
      channel.onmessage(message);
    } catch (error) {
      console.error(`Channel ${id} listener failed:`, error);
    }
    return true;
  }
}
