import { clone, type EffectSettings, normalize } from "../constants/effect-settings";
import type { StorageItem } from "../storage";
import {
  initialPlayerState,
  type PlayerState,
  type SleepTimer,
  UNABLE_TO_CONNECT,
} from "./player-state";
import type { RoutingCapabilities } from "./routing-capabilities";

/** The media element as the player uses it (an HTMLAudioElement in the app). */
export interface PlayerMediaElement extends EventTarget {
  src: string;
  crossOrigin: string | null;
  volume: number;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
}

/** What the player needs of a station. */
export interface PlayableStation {
  id: string;
  streamUrl: string;
}

/** The Audio engine as the player uses it. */
export interface PlayerEngine {
  readonly initialized: boolean;
  init(element: HTMLMediaElement | null): Promise<void>;
  setEffects(settings: EffectSettings): void;
  setSourceActive(active: boolean): void;
  setVolume(volume: number): void;
  resume(): Promise<void>;
  connectStream(stream: MediaStream): void;
  disconnectStream(): void;
  getFrequencyBands(count?: number): number[];
}

/** Steps owned by the capture, native-output and now-playing code that `fullStop` must run. */
export interface CaptureHooks {
  pauseCapturedApp(): Promise<void>;
  stopNowPlayingPoller(): void;
  stopNativePlayback(): Promise<void> | void;
  teardownCapture(): Promise<void> | void;
  resetCaptureStats(): void;
  stopSystemCapture(): Promise<void>;
}

export interface PlayerDeps {
  element: PlayerMediaElement;
  engine: PlayerEngine;
  resolveStation(id: string): Promise<PlayableStation | undefined>;
  /** The address the element loads for a stream (the host's relay in the app). */
  streamAddress(streamUrl: string): Promise<string>;
  sleepTimerItem: StorageItem<SleepTimer | null>;
  routing(): RoutingCapabilities;
  /** The page's own address: what a cleared `src` resolves to. */
  pageUrl(): string;
  captureHooks?: Partial<CaptureHooks>;
}

export type PlayerListener = (state: PlayerState) => void;

export const RETRY_ATTEMPTS = 3;
export const RETRY_BASE_DELAY_MS = 1000;
export const SLEEP_FADE_MS = 15000;
const FADE_TICK_MS = 250;

export type Player = ReturnType<typeof createPlayer>;

export function createPlayer(deps: PlayerDeps) {
  const { element, engine } = deps;
  const state: PlayerState = initialPlayerState();
  const listeners = new Set<PlayerListener>();

  let retryCount = 0;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  // One start attempt fails once, whether the element's "error", the refused play(), or both say so.
  let attempt = 0;
  let failedAttempt = -1;
  let sleepTimeout: ReturnType<typeof setTimeout> | null = null;
  let fadeInterval: ReturnType<typeof setInterval> | null = null;

  function notify(patch: Partial<PlayerState> = {}): void {
    Object.assign(state, patch);
    for (const listener of [...listeners]) {
      try {
        listener({ ...state });
      } catch (error) {
        console.error("Player state listener error:", error);
      }
    }
  }

  const effectiveVolume = () => (state.isMuted ? 0 : state.volume);

  // The element always carries the level; the engine gain only while capture plays through it.
  function setOutputLevel(level: number): void {
    element.volume = level;
    if (state.systemCaptureActive) engine.setVolume(level);
  }

  const applyEffectiveVolume = () => setOutputLevel(effectiveVolume());

  function refreshRoutingState(extra: Partial<PlayerState> = {}): void {
    const caps = deps.routing();
    notify({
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
      engine.setEffects(state.effectSettings);
    }
    try {
      await engine.resume();
    } catch (error) {
      console.error("[player] audio context resume failed:", error);
    }
    refreshRoutingState();
  }

  function cancelRetry(): void {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  }

  function cancelFade(): void {
    if (fadeInterval !== null) clearInterval(fadeInterval);
    fadeInterval = null;
  }

  function startPlayback(): void {
    const thisAttempt = ++attempt;
    element.play().catch(() => attemptFailed(thisAttempt));
  }

  function attemptFailed(which: number): void {
    if (which !== attempt || failedAttempt === which) return;
    failedAttempt = which;
    retryStep();
  }

  function retryStep(): void {
    if (retryTimer !== null) return;
    if (retryCount < RETRY_ATTEMPTS) {
      retryCount += 1;
      notify({ status: "loading" });
      retryTimer = setTimeout(
        () => {
          retryTimer = null;
          element.load();
          startPlayback();
        },
        RETRY_BASE_DELAY_MS * 2 ** (retryCount - 1),
      );
      return;
    }
    notify({ status: "error", error: UNABLE_TO_CONNECT });
  }

  function clearSource(): void {
    element.pause();
    element.removeAttribute("src");
    element.load();
    engine.setSourceActive(false);
  }

  function isClearedSource(): boolean {
    const src = element.src;
    return !src || src === deps.pageUrl();
  }

  element.addEventListener("playing", () => {
    retryCount = 0;
    engine.setSourceActive(true);
    notify({ status: "playing", error: null });
  });
  element.addEventListener("pause", () => {
    engine.setSourceActive(false);
    if (state.status === "playing") notify({ status: "paused" });
  });
  element.addEventListener("waiting", () => {
    engine.setSourceActive(false);
    notify({ status: "loading" });
  });
  element.addEventListener("error", () => {
    if (isClearedSource()) return;
    engine.setSourceActive(false);
    attemptFailed(attempt);
  });

  async function fullStop(): Promise<void> {
    cancelFade();
    if (sleepTimeout !== null) clearTimeout(sleepTimeout);
    sleepTimeout = null;
    cancelRetry();
    clearSource();
    const hooks = deps.captureHooks ?? {};
    if (state.systemCaptureActive) {
      await hooks.pauseCapturedApp?.().catch(() => {});
    }
    hooks.stopNowPlayingPoller?.();
    await hooks.stopNativePlayback?.();
    await hooks.teardownCapture?.();
    hooks.resetCaptureStats?.();
    notify({
      status: "idle",
      currentStationId: null,
      error: null,
      sleepTimer: null,
      systemCaptureActive: false,
      systemCaptureTargetId: null,
      systemCaptureTargetName: null,
      systemCaptureTargetBundleId: null,
    });
    await deps.sleepTimerItem.removeValue().catch(() => {});
    applyEffectiveVolume();
  }

  async function fadeOut(durationMs: number): Promise<void> {
    cancelFade();
    const start = effectiveVolume();
    if (start <= 0 || durationMs <= 0) {
      await fullStop();
      return;
    }
    const steps = Math.max(6, Math.round(durationMs / FADE_TICK_MS));
    const period = Math.max(100, Math.floor(durationMs / steps));
    setOutputLevel(start);
    let step = 0;
    // Cancelling the interval is the whole of cancelling a fade: the stop only runs from its last tick.
    fadeInterval = setInterval(() => {
      step += 1;
      const p = Math.min(1, step / steps);
      setOutputLevel(start * (1 - p));
      if (p < 1) return;
      cancelFade();
      void fullStop().then(() => {
        // The next playback starts at the user's level, not at the faded one.
        element.volume = start;
        engine.setVolume(start);
      });
    }, period);
  }

  function beginFadePhase(): void {
    sleepTimeout = null;
    const timer = state.sleepTimer;
    notify({
      sleepTimer: timer
        ? { ...timer, phase: "fading", fadeEndsAt: Date.now() + SLEEP_FADE_MS }
        : null,
    });
    void fadeOut(SLEEP_FADE_MS);
  }

  async function removeSleepTimer(): Promise<void> {
    if (sleepTimeout !== null) clearTimeout(sleepTimeout);
    sleepTimeout = null;
    cancelFade();
    applyEffectiveVolume();
    notify({ sleepTimer: null });
    await deps.sleepTimerItem.removeValue().catch(() => {});
  }

  const player = {
    getState(): PlayerState {
      return { ...state };
    },

    subscribe(listener: PlayerListener): () => void {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    async playStation(id: string): Promise<void> {
      if (state.systemCaptureActive) await deps.captureHooks?.stopSystemCapture?.();
      const station = await deps.resolveStation(id);
      if (!station) return;
      cancelRetry();
      retryCount = 0;
      element.pause();
      await ensureEngine();
      const address = await deps.streamAddress(station.streamUrl);
      element.crossOrigin = "anonymous";
      element.src = address;
      element.volume = effectiveVolume();
      notify({ status: "loading", currentStationId: id, error: null });
      startPlayback();
    },

    pause(): void {
      element.pause();
      cancelRetry();
    },

    async resume(): Promise<void> {
      await ensureEngine();
      startPlayback();
    },

    stop(): void {
      // Stopping during the sleep fade ends the timer too: nothing would be left to finish it.
      if (state.sleepTimer?.phase === "fading") void removeSleepTimer();
      cancelFade();
      cancelRetry();
      clearSource();
      notify({ status: "idle", error: null });
      applyEffectiveVolume();
    },

    fullStop,

    setVolume(volume: number): void {
      state.volume = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : state.volume));
      element.volume = effectiveVolume();
      engine.setVolume(effectiveVolume());
      notify();
    },

    toggleMute(): void {
      state.isMuted = !state.isMuted;
      element.volume = effectiveVolume();
      engine.setVolume(effectiveVolume());
      notify();
    },

    setEffects(settings: EffectSettings): void {
      state.effectSettings = clone(normalize(settings));
      if (engine.initialized) engine.setEffects(state.effectSettings);
      notify();
    },

    async setSleepTimer(
      targetTime: number,
      durationMinutes: number | null,
      sourceMode: string,
    ): Promise<void> {
      const timer: SleepTimer = {
        targetTime,
        startedAt: Date.now(),
        durationMinutes,
        sourceMode,
        phase: "scheduled",
      };
      cancelFade();
      notify({ sleepTimer: timer });
      await deps.sleepTimerItem.setValue(timer);
      if (sleepTimeout !== null) clearTimeout(sleepTimeout);
      sleepTimeout = null;
      const remaining = targetTime - Date.now();
      if (remaining <= 0) {
        beginFadePhase();
        return;
      }
      sleepTimeout = setTimeout(beginFadePhase, Math.max(0, remaining - SLEEP_FADE_MS));
    },

    cancelSleepTimer: removeSleepTimer,

    async connectGenStream(stream: MediaStream): Promise<void> {
      await ensureEngine();
      engine.connectStream(stream);
      engine.setEffects(state.effectSettings);
      engine.setSourceActive(true);
    },

    disconnectGenStream(): void {
      engine.disconnectStream();
      engine.setSourceActive(false);
    },

    getFrequencyBands(count = 16): number[] {
      return engine.getFrequencyBands(count);
    },

    ensureEngine,
    refreshRoutingState,
  };
  return player;
}
