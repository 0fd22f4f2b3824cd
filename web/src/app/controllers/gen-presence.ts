import type { MediaPlayerBridgeGenerator } from "./media-player-bridge";

type Announced = Omit<MediaPlayerBridgeGenerator, "subscribe">;

// The Gen controller is made when the Gen mode first opens, with its code; the desktop's media
// controls learn of it here without loading that code at start-up.
let current: Announced | null = null;
const listeners = new Set<() => void>();
const changed = () => {
  for (const listener of [...listeners]) listener();
};

/** The Gen controller introduces itself; `watch` calls back on every change of its music. */
export function announceGenerator(generator: Announced, watch: (onChange: () => void) => void) {
  current = generator;
  watch(changed);
  changed();
}

/** Generated music for the desktop's media controls; nothing plays before the Gen mode opened. */
export const desktopGenerator: MediaPlayerBridgeGenerator = {
  nowPlaying: () => current?.nowPlaying() ?? null,
  subscribe(listener) {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  stop: () => current?.stop(),
  next: async () => current?.next(),
  previous: async () => current?.previous(),
};
