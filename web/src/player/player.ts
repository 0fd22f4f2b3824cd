import { clone, type EffectSettings, normalize } from "../constants/effect-settings";
import { sendMediaCommand } from "../host/media";
import type { StorageItem } from "../storage";
import {
  CAPTURE_TARGET_CLEARED,
  type CaptureEngine,
  createCaptureSession,
} from "./capture-session";
import type { CaptureTarget } from "./capture-types";
import { createMediaSession, type MediaSessionHooks } from "./media-session";
import { createNativeOutput } from "./native-output";
import { createOneAtATime } from "./one-at-a-time";
import { createOutputRouting } from "./output-routing";
import type { PlayerHost } from "./player-host";
import type { PlayerState, SleepTimer } from "./player-state";
import { createPlayerStore, type PlayerListener, type PlayerStore } from "./player-store";
import { createNativePlayback, type NativePlaybackEngine } from "./push-loop";
import { createRadioStream, type PlayerMediaElement } from "./radio-stream";
import type { RoutingCapabilities } from "./routing-capabilities";
import { createSleepTimer } from "./sleep-timer";
import {
  type CrossfadeConfig,
  type CrossfadeEngine,
  createStationCrossfade,
} from "./station-crossfade";

export type { PlayerHost } from "./player-host";
export type { PlayerListener } from "./player-store";
export type { PlayerMediaElement } from "./radio-stream";

/** What the player needs of a station. */
export interface PlayableStation {
  id: string;
  streamUrl: string;
}

/** The Audio engine as the player uses it. */
export interface PlayerEngine extends CaptureEngine, NativePlaybackEngine, CrossfadeEngine {
  readonly initialized: boolean;
  readonly context: AudioContext | null;
  init(element: HTMLMediaElement | null): Promise<void>;
  setEffects(settings: EffectSettings): void;
  setSourceActive(active: boolean): void;
  setVolume(volume: number): void;
  resume(): Promise<void>;
  connectStream(stream: MediaStream): void;
  disconnectStream(): void;
  getFrequencyBands(count?: number): number[];
}

/** The now-playing side of a capture; each step does nothing until it is installed. */
export type CaptureHooks = MediaSessionHooks;

export interface PlayerDeps {
  element: PlayerMediaElement;
  /** A second element for fading one station into the next; without it changes cut. */
  spareElement?: PlayerMediaElement;
  /** `sync:crossfadeConfig`, read at each station change. */
  crossfadeConfig?: () => Promise<CrossfadeConfig>;
  engine: PlayerEngine;
  resolveStation(id: string): Promise<PlayableStation | undefined>;
  /** The address the element loads for a stream (the host's relay in the app). */
  streamAddress(streamUrl: string): Promise<string>;
  sleepTimerItem: StorageItem<SleepTimer | null>;
  /** `local:nativeOutputDevice`: the device native playback uses, null for the system default. */
  nativeOutputDeviceItem: StorageItem<string | null>;
  host: PlayerHost;
  routing(): RoutingCapabilities;
  /** Where the web runtime's media devices are looked up; globalThis by default. */
  scope?: typeof globalThis;
  /** The page's own address: what a cleared `src` resolves to. */
  pageUrl(): string;
  captureHooks?: Partial<CaptureHooks>;
  /** The PlayerState record; a fresh one by default. */
  store?: PlayerStore;
}

export type Player = ReturnType<typeof createPlayer>;

export function createPlayer(deps: PlayerDeps) {
  const { element, engine, host } = deps;
  const invoke = <T>(name: string, args?: Record<string, unknown>) => host.invoke<T>(name, args);
  const store = deps.store ?? createPlayerStore();
  const media = createMediaSession(store, deps.captureHooks ?? {});
  const spare = deps.spareElement ?? null;
  const stream = createRadioStream({ element, spare, engine, store, pageUrl: deps.pageUrl });
  const crossfade = createStationCrossfade({
    engine,
    store,
    spare,
    config: deps.crossfadeConfig ?? (async () => ({ enabled: false, durationMs: 0 })),
  });
  const elements = spare ? [element, spare] : [element];

  const effectiveVolume = () => {
    const { isMuted, volume } = store.getState();
    return isMuted ? 0 : volume;
  };

  // The element always carries the level; the engine gain only while capture plays through it.
  function setOutputLevel(level: number): void {
    for (const each of elements) each.volume = level;
    if (store.getState().systemCaptureActive) engine.setVolume(level);
  }

  const applyEffectiveVolume = () => setOutputLevel(effectiveVolume());

  /** Sets the level on the element and the engine alike, whatever plays. */
  function setBothLevels(level: number): void {
    for (const each of elements) each.volume = level;
    engine.setVolume(level);
  }

  const sleep = createSleepTimer({
    store,
    item: deps.sleepTimerItem,
    level: effectiveVolume,
    setLevel: setOutputLevel,
    restoreLevel: setBothLevels,
    fullStop: () => fullStop(),
  });

  // Each start of a station, and each stop, takes a new number: a start whose number is no longer
  // the latest gave way to a later call while it awaited, and leaves the element alone.
  let playRequest = 0;

  function refreshRoutingState(extra: Partial<PlayerState> = {}): void {
    const caps = deps.routing();
    store.patch({
      outputDeviceRoutingSupported: caps.supported,
      outputDeviceRoutingCanPrompt: caps.canPrompt,
      outputDeviceRoutingReason: caps.reason,
      ...extra,
    });
  }

  async function ensureEngine(): Promise<void> {
    if (!engine.initialized) {
      try {
        await engine.init(element as unknown as HTMLMediaElement);
      } catch (error) {
        console.error("[player] engine init FAILED:", error);
      }
      engine.setEffects(store.getState().effectSettings);
    }
    crossfade.prepare();
    try {
      await engine.resume();
    } catch (error) {
      console.error("[player] audio context resume failed:", error);
    }
    refreshRoutingState();
  }

  const routing = createOutputRouting({
    store,
    ensureEngine,
    context: () => engine.context,
    refreshRoutingState,
    scope: deps.scope,
  });
  const oneAtATime = createOneAtATime();
  const native = createNativePlayback({ store, host, engine, ensureEngine });
  const capture = createCaptureSession({
    store,
    host,
    engine,
    media,
    native,
    oneAtATime,
    ensureEngine,
    stopRadio: () => player.stop(),
    routeContextToDevice: routing.routeContextToDevice,
    refreshRoutingState,
    effectiveVolume,
    applyEffectiveVolume,
    nativeOutputDeviceId: () => nativeOutput.deviceId(),
  });
  const nativeOutput = createNativeOutput({
    store,
    host,
    item: deps.nativeOutputDeviceItem,
    moveNativePlayback: capture.moveNativePlayback,
  });

  /** Ends radio and capture alike; the final notification goes out whatever step fails. */
  async function fullStop(): Promise<void> {
    playRequest += 1;
    sleep.cancelPending();
    stream.cancelRetry();
    crossfade.cancel(stream.element);
    stream.clear();
    await capture.releaseForFullStop();
    store.patch({
      status: "idle",
      currentStationId: null,
      error: null,
      sleepTimer: null,
      ...CAPTURE_TARGET_CLEARED,
    });
    await sleep.forget();
    applyEffectiveVolume();
  }

  const player = {
    getState: store.getState,
    subscribe: (listener: PlayerListener) => store.subscribe(listener),

    /** The latest call wins: an earlier one still awaiting any of its steps gives way. */
    async playStation(id: string): Promise<void> {
      const request = ++playRequest;
      const superseded = () => request !== playRequest;
      await capture.stopBeforeStation();
      if (superseded()) return;
      const station = await deps.resolveStation(id);
      if (!station || superseded()) return;
      const fadeMs = await crossfade.fadeLength();
      if (superseded()) return;
      if (fadeMs === null) {
        crossfade.cancel(stream.element);
        stream.reset();
      } else {
        crossfade.handOver(stream, fadeMs);
        stream.reset(false);
      }
      await ensureEngine();
      if (superseded()) return;
      const address = await deps.streamAddress(station.streamUrl);
      if (superseded()) return;
      stream.load(address, effectiveVolume());
      store.patch({ status: "loading", currentStationId: id, error: null });
      stream.start();
    },

    pause(): void {
      crossfade.cancel(stream.element);
      stream.pause();
    },

    async resume(): Promise<void> {
      await ensureEngine();
      stream.start();
    },

    stop(): void {
      playRequest += 1;
      sleep.stopFade();
      stream.cancelRetry();
      crossfade.cancel(stream.element);
      stream.clear();
      store.patch({ status: "idle", error: null });
      applyEffectiveVolume();
    },

    fullStop,

    setVolume(volume: number): void {
      const { volume: current, isMuted } = store.getState();
      const next = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : current));
      setBothLevels(isMuted ? 0 : next);
      store.patch({ volume: next });
    },

    toggleMute(): void {
      const { volume, isMuted } = store.getState();
      setBothLevels(isMuted ? volume : 0);
      store.patch({ isMuted: !isMuted });
    },

    setEffects(settings: EffectSettings): void {
      const effectSettings = clone(normalize(settings));
      if (engine.initialized) engine.setEffects(effectSettings);
      store.patch({ effectSettings });
    },

    setSleepTimer: sleep.set,
    cancelSleepTimer: sleep.cancel,

    async connectGenStream(stream: MediaStream): Promise<void> {
      await ensureEngine();
      engine.connectStream(stream);
      engine.setEffects(store.getState().effectSettings);
      engine.setSourceActive(true);
    },

    disconnectGenStream(): void {
      engine.disconnectStream();
      engine.setSourceActive(false);
    },

    getFrequencyBands(count = 16): number[] {
      return engine.getFrequencyBands(count);
    },

    startSystemCapture: capture.startSystemCapture,
    stopSystemCapture: capture.stopSystemCapture,
    listSystemCaptureTargets: () => host.invoke<CaptureTarget[]>("list_capture_targets"),

    /** Rejects with the reason it cannot start. */
    startNativePlayback: (deviceId: string | null = null) =>
      oneAtATime(() => native.start(deviceId)),
    stopNativePlayback: () => oneAtATime(native.stop),

    listOutputDevices: routing.listOutputDevices,
    setOutputDevice: routing.setOutputDevice,
    promptForOutputDevice: routing.promptForOutputDevice,

    listNativeOutputDevices: nativeOutput.listNativeOutputDevices,
    getNativeOutputRoutingStatus: nativeOutput.getNativeOutputRoutingStatus,
    setNativeOutputDevice: nativeOutput.setNativeOutputDevice,

    /** Each rejects with the host's text; they steer the captured application. */
    mediaPlayPause: () => sendMediaCommand(invoke, "play-pause"),
    mediaNext: () => sendMediaCommand(invoke, "next"),
    mediaPrevious: () => sendMediaCommand(invoke, "previous"),
    mediaSeekTo: (seconds: number) => sendMediaCommand(invoke, "seek", seconds),

    ensureEngine,
    refreshRoutingState,
  };
  return player;
}
