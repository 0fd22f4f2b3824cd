import { vi } from "vitest";
import type { EffectSettings } from "../../src/constants/effect-settings";
import {
  createPlayer,
  type PlayerDeps,
  type PlayerEngine,
  type PlayerMediaElement,
} from "../../src/player/player";
import type { SleepTimer } from "../../src/player/player-state";
import { createStorage, MemoryStore } from "../../src/storage";

export const PAGE = "hushwave://app/index.html";

/** A media element whose play() outcome the test decides. */
export class FakeMedia extends EventTarget implements PlayerMediaElement {
  /** Every source assigned, in order. */
  sources: string[] = [];
  private current = "";
  crossOrigin: string | null = null;
  volume = 1;
  playOutcome: "ok" | "refuse" = "ok";
  plays = 0;
  loads = 0;
  async play(): Promise<void> {
    this.plays++;
    if (this.playOutcome === "refuse") throw new Error("NotSupportedError");
    this.fire("playing");
  }
  get src(): string {
    return this.current;
  }
  set src(value: string) {
    this.current = value;
    this.sources.push(value);
  }
  pause(): void {
    this.fire("pause");
  }
  load(): void {
    this.loads++;
  }
  removeAttribute(name: string): void {
    if (name === "src") {
      this.current = "";
      this.fire("error"); // what WebKit does when a playing source is cleared
    }
  }
  fire(type: string): void {
    this.dispatchEvent(new Event(type));
  }
}

export class FakeEngine implements PlayerEngine {
  initialized = false;
  volume = 1;
  sourceActive = false;
  effects: EffectSettings[] = [];
  failInit = false;
  async init(): Promise<void> {
    if (this.failInit) throw new Error("no worklets");
    this.initialized = true;
  }
  setEffects(settings: EffectSettings): void {
    this.effects.push(settings);
  }
  setSourceActive(active: boolean): void {
    this.sourceActive = active;
  }
  setVolume(volume: number): void {
    this.volume = volume;
  }
  async resume(): Promise<void> {}
  connectStream = vi.fn();
  disconnectStream = vi.fn();
  getFrequencyBands(count = 16): number[] {
    return new Array(count).fill(7);
  }
}

/** A promise the test settles. */
export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function makePlayer(overrides: Partial<PlayerDeps> = {}) {
  const media = new FakeMedia();
  const engine = new FakeEngine();
  const store = new MemoryStore();
  const storage = createStorage(store);
  const deps: PlayerDeps = {
    element: media,
    engine,
    resolveStation: async (id) =>
      id === "lofi-girl"
        ? {
            id,
            name: "Lofi Girl",
            genre: "lo-fi-hip-hop",
            streamUrl: "https://example.test/lofi",
            source: "builtin",
          }
        : undefined,
    streamAddress: async (url) => `http://127.0.0.1:9/relay?url=${encodeURIComponent(url)}`,
    sleepTimerItem: storage.defineItem<SleepTimer | null>("local:sleepTimer", { fallback: null }),
    routing: () => ({
      supported: false,
      canPrompt: false,
      reason: "Audio device enumeration is not available in this desktop runtime.",
    }),
    pageUrl: () => PAGE,
    ...overrides,
  };
  const player = createPlayer(deps);
  const statuses: string[] = [];
  player.subscribe((s) => statuses.push(s.status));
  return { player, media, engine, store, statuses, deps };
}
