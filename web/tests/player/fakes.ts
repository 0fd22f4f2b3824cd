import { afterEach, beforeEach, type MockInstance, vi } from "vitest";
import type { EffectSettings } from "../../src/constants/effect-settings";
import { FakeHost } from "../../src/host/fake-host";
import type { NativeOutputPlaybackStatus } from "../../src/player/capture-types";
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

/** The engine's AudioContext as the capture session uses it. */
export class FakeAudioContext {
  sampleRate = 48_000;
  readonly modules: string[] = [];
  addModuleError: Error | null = null;
  readonly audioWorklet = {
    addModule: async (url: string) => {
      this.modules.push(url);
      if (this.addModuleError) throw this.addModuleError;
    },
  };
}

/** Stands in for AudioWorkletNode (stub it globally); records what the page posts to it. */
export class FakeWorkletNode {
  static created: FakeWorkletNode[] = [];
  readonly posted: { message: unknown; transfer: unknown[] }[] = [];
  disconnected = false;
  readonly port = {
    onmessage: null as ((event: { data: unknown }) => void) | null,
    postMessage: (message: unknown, transfer: unknown[] = []) => {
      this.posted.push({ message, transfer });
    },
  };
  constructor(
    readonly context: unknown,
    readonly name: string,
    readonly options: AudioWorkletNodeOptions,
  ) {
    FakeWorkletNode.created.push(this);
  }
  disconnect(): void {
    this.disconnected = true;
  }
  /** A message from the processor, as its port would deliver it. */
  send(data: unknown): void {
    this.port.onmessage?.({ data });
  }
}

export class FakeEngine implements PlayerEngine {
  initialized = false;
  volume = 1;
  sourceActive = false;
  effects: EffectSettings[] = [];
  failInit = false;
  readonly audioContext = new FakeAudioContext();
  /** An engine that could not build its graph has no context. */
  withoutContext = false;
  /** The node connected as the capture source. */
  source: unknown = null;
  monitor = true;
  tap: ((samples: Float32Array) => void) | null = null;
  async init(): Promise<void> {
    if (this.failInit) throw new Error("no worklets");
    this.initialized = true;
  }
  get context(): AudioContext | null {
    if (!this.initialized || this.withoutContext) return null;
    return this.audioContext as unknown as AudioContext;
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
  connectNode = vi.fn((node: unknown) => {
    this.source = node;
  });
  disconnectStream = vi.fn(() => {
    this.source = null;
  });
  setMonitorPlaybackEnabled = vi.fn((enabled: boolean) => {
    this.monitor = enabled;
  });
  setProcessedOutputTap = vi.fn((handler: ((samples: Float32Array) => void) | null) => {
    this.tap = handler;
  });
  getFrequencyBands(count = 16): number[] {
    return new Array(count).fill(7);
  }
}

export function playbackStatus(
  fields: Partial<NativeOutputPlaybackStatus> = {},
): NativeOutputPlaybackStatus {
  return {
    running: true,
    backend: "pulse",
    deviceId: "pulse:fake_speakers",
    deviceName: "Fake Speakers",
    sampleRate: 48_000,
    channels: 2,
    sampleFormat: "f32",
    bufferedFrames: 0,
    underruns: 0,
    droppedFrames: 0,
    reason: null,
    ...fields,
  };
}

/** A host that captures and plays natively; tests replace single commands with `on`. */
export function makeHost(): FakeHost {
  let capturing: string | null = null;
  let playing = false;
  return new FakeHost({
    start_capture: (args) => {
      capturing = typeof args.targetId === "string" ? args.targetId : "system";
      return null;
    },
    stop_capture: () => {
      capturing = null;
      return null;
    },
    get_capture_status: () => ({
      running: capturing !== null,
      backend: "pulse-null-sink",
      sampleRate: 48_000,
      channels: 2,
      targetId: capturing,
      target: capturing === "system" ? "Entire System" : "Tone Player",
      targetBundleId: capturing === "system" ? null : "org.example.tone",
    }),
    // Like the test sound server: the headphones run at 44.1 kHz, everything else at 48 kHz.
    start_native_output_playback: (args) => {
      const deviceId = (args.deviceId as string | null) ?? "pulse:fake_speakers";
      playing = true;
      return deviceId === "pulse:fake_headphones"
        ? playbackStatus({ deviceId, deviceName: "Fake Headphones", sampleRate: 44_100 })
        : playbackStatus({ deviceId });
    },
    get_native_output_playback_status: () => playbackStatus({ running: playing }),
    stop_native_output_playback: () => {
      playing = false;
      return null;
    },
  }).onBytes("push_native_output_samples", () => null);
}

/** A command's arguments as the host receives them: channels become `{ $channel: id }`. */
export const wire = (args: unknown): unknown => JSON.parse(JSON.stringify(args ?? null));

/** The id of the Sample channel the page handed to the latest `start_capture`. */
export function captureChannel(host: FakeHost): number {
  const call = host.calls.filter((c) => c.name === "start_capture").at(-1);
  const channel = (wire(call?.args) as { channel?: { $channel?: number } } | null)?.channel;
  if (channel?.$channel === undefined) throw new Error("no start_capture with a channel");
  return channel.$channel;
}

/** The commands the host received, by name only. */
export const commandNames = (host: FakeHost) => host.calls.map((c) => c.name);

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
  const host = makeHost();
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
    nativeOutputDeviceItem: storage.defineItem<string | null>("local:nativeOutputDevice", {
      fallback: null,
    }),
    host,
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
  return { player, media, engine, store, statuses, deps, host };
}

/** Lets every promise a step chained run out. */
export const settle = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};

/**
 * Fake timers, the fake worklet node and a quiet console around each test of the file that calls
 * it; `console.warn` stays readable as `quiet.warn`.
 */
export function withFakeCaptureGlobals() {
  const quiet: { warn: MockInstance<typeof console.warn> } = { warn: vi.fn() };
  let error: MockInstance<typeof console.error> | undefined;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("AudioWorkletNode", FakeWorkletNode);
    FakeWorkletNode.created = [];
    quiet.warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    error = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    quiet.warn.mockRestore();
    error?.mockRestore();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
  return quiet;
}
