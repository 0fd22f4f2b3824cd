import { ChannelRegistry } from "./channel";
import { CHANNEL_FRAME_BYTES } from "./channel-bytes";
import { EventListeners } from "./events";
import { FrameAssembler } from "./frame-assembler";
import type { Channel, ChannelOptions, Host, HostEventMap, HostEventName } from "./types";

export type FakeCommand = (args: Record<string, unknown>) => unknown | Promise<unknown>;
type RouteAnswer = Uint8Array | ArrayBuffer | null | undefined;
/** A binary route: the posted bytes in, the answer's bytes (or nothing) out. */
export type FakeRoute = (body: Uint8Array) => RouteAnswer | Promise<RouteAnswer>;

/**
 * In-memory host for tests: commands are plain functions; a thrown Error's message becomes the
 * rejection text, as the real bridge does with the host's error text.
 */
export class FakeHost implements Host {
  readonly calls: { name: string; args: Record<string, unknown> }[] = [];
  /** Every binary POST, with a copy of its body as it was sent. */
  readonly posts: { route: string; body: Uint8Array }[] = [];
  private readonly commands = new Map<string, FakeCommand>();
  private readonly routes = new Map<string, FakeRoute>();
  private readonly channels = new ChannelRegistry();
  private readonly events = new EventListeners();
  private readonly byteStreams = new Map<number, FrameAssembler>();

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

  onBytes(route: string, fn: FakeRoute): this {
    this.routes.set(route, fn);
    return this;
  }

  async postBytes(route: string, body: ArrayBufferView | ArrayBuffer): Promise<ArrayBuffer> {
    // Mirror the wire: the bytes are copied when sent, so later writes to the caller's buffer do not show.
    const bytes = ArrayBuffer.isView(body)
      ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength).slice()
      : new Uint8Array(body).slice();
    this.posts.push({ route, body: bytes });
    // A route registered without a query answers whatever query a request carries.
    const handler = this.routes.get(route) ?? this.routes.get(route.split("?")[0] ?? route);
    // The host's own text for a route it does not have.
    if (!handler) throw new Error(`Unknown host route: ${route}`);
    let answer: RouteAnswer;
    try {
      answer = await handler(bytes);
    } catch (error) {
      throw new Error(error instanceof Error ? error.message : String(error));
    }
    return answer ? new Uint8Array(answer).slice().buffer : new ArrayBuffer(0);
  }

  createChannel<T>(onmessage?: (message: T) => void, options?: ChannelOptions): Channel<T> {
    if (!options?.bytes) return this.channels.create(onmessage);
    const channel: Channel<T> = this.channels.create(onmessage, () =>
      this.byteStreams.delete(channel.id),
    );
    this.byteStreams.set(channel.id, new FrameAssembler(CHANNEL_FRAME_BYTES));
    return channel;
  }

  /** Sends a message on a channel the page created, as the host would. */
  emit(channelId: number, message: unknown): boolean {
    return this.channels.deliver(channelId, message);
  }

  /**
   * Sends bytes on a byte channel's stream, as they might arrive: a chunk may end inside a frame.
   * False when the channel reads no byte stream (any more).
   */
  emitBytes(channelId: number, chunk: Uint8Array): boolean {
    const stream = this.byteStreams.get(channelId);
    if (!stream) return false;
    const frames = stream.push(chunk);
    if (frames) this.channels.deliver(channelId, frames);
    return true;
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
