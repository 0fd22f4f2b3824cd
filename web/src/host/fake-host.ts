import { ChannelRegistry } from "./channel";
import { EventListeners } from "./events";
import type { Channel, Host, HostEventMap, HostEventName } from "./types";

export type FakeCommand = (args: Record<string, unknown>) => unknown | Promise<unknown>;

/**
 * In-memory host for tests: commands are plain functions; a thrown Error's message becomes the
 * rejection text, as the real bridge does with the host's error text.
 */
export class FakeHost implements Host {
  readonly calls: { name: string; args: Record<string, unknown> }[] = [];
  private readonly commands = new Map<string, FakeCommand>();
  private readonly channels = new ChannelRegistry();
  private readonly events = new EventListeners();

  constructor(commands: Record<string, FakeCommand> = {}) {
    for (const [name, fn] of Object.entries(commands)) this.commands.set(name, fn);
  }

  on(name: string, fn: FakeCommand): this {
    this.commands.set(name, fn);
    return this;
  }

  async invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push({ name, args });
    const command = this.commands.get(name);
    if (!command) throw new Error(`Unknown command: ${name}`);
    // Mirror the wire: the command sees plain JSON, channels as { $channel: id }.
    const wireArgs = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    try {
      return JSON.parse(JSON.stringify((await command(wireArgs)) ?? null)) as T;
    } catch (error) {
      throw new Error(error instanceof Error ? error.message : String(error));
    }
  }

  createChannel<T>(onmessage?: (message: T) => void): Channel<T> {
    return this.channels.create(onmessage);
  }

  /** Sends a message on a channel the page created, as the host would. */
  emit(channelId: number, message: unknown): boolean {
    return this.channels.deliver(channelId, message);
  }

  listen<E extends HostEventName>(
    event: E,
    handler: (payload: HostEventMap[E]) => void,
  ): () => void {
    return this.events.listen(event, handler);
  }

  /** Emits a host event, as the host would: its payload goes over the wire as JSON. Returns how many listeners got it. */
  emitEvent<E extends HostEventName>(event: E, payload: HostEventMap[E]): number {
    return this.events.deliver(event, JSON.parse(JSON.stringify(payload)));
  }
}
