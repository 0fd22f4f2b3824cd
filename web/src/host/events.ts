import type { HostEventMap, HostEventName } from "./types";

type AnyHandler = (payload: never) => void;

/** Page-side listeners of host events, shared by host implementations. */
export class EventListeners {
  private readonly handlers = new Map<string, Set<AnyHandler>>();

  listen<E extends HostEventName>(
    event: E,
    handler: (payload: HostEventMap[E]) => void,
  ): () => void {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    // A wrapper per call, so listening twice with one function needs two unlistens.
    const entry: AnyHandler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  /** Hands an event to its listeners in the order they listened; returns how many got it. */
  deliver(event: string, payload: unknown): number {
    const set = this.handlers.get(event);
    if (!set) return 0;
    let delivered = 0;
    for (const handler of [...set]) {
      // One listener may unlisten another while the event is being handed out.
      if (!set.has(handler)) continue;
      delivered++;
      try {
        (handler as (payload: unknown) => void)(payload);
      } catch (error) {
        console.error(`[host] listener of ${event} failed:`, error);
      }
    }
    return delivered;
  }
}
