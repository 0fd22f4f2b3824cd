import { logFailure } from "../log/log-failure";
import type { StorageItem } from "../storage";
import type { SleepTimer } from "./player-state";
import type { PlayerStore } from "./player-store";

export const SLEEP_FADE_MS = 15000;
const FADE_TICK_MS = 250;

export interface SleepTimerDeps {
  store: PlayerStore;
  item: StorageItem<SleepTimer | null>;
  /** The effective volume, where a fade starts. */
  level(): number;
  /** The output level while fading. */
  setLevel(level: number): void;
  /** After the fade's stop, so that the next playback starts at the user's level. */
  restoreLevel(level: number): void;
  fullStop(): Promise<void>;
}

/** The sleep timer: its schedule, its fade-out and its stored record. */
export function createSleepTimer(deps: SleepTimerDeps) {
  const { store } = deps;
  let sleepTimeout: ReturnType<typeof setTimeout> | null = null;
  let fadeInterval: ReturnType<typeof setInterval> | null = null;

  function cancelFade(): void {
    if (fadeInterval !== null) clearInterval(fadeInterval);
    fadeInterval = null;
  }

  function cancelTimeout(): void {
    if (sleepTimeout !== null) clearTimeout(sleepTimeout);
    sleepTimeout = null;
  }

  async function fadeOut(durationMs: number): Promise<void> {
    cancelFade();
    const start = deps.level();
    if (start <= 0 || durationMs <= 0) {
      await deps.fullStop();
      return;
    }
    const steps = Math.max(6, Math.round(durationMs / FADE_TICK_MS));
    const period = Math.max(100, Math.floor(durationMs / steps));
    deps.setLevel(start);
    let step = 0;
    // Cancelling the interval is the whole of cancelling a fade: the stop only runs from its last tick.
    fadeInterval = setInterval(() => {
      step += 1;
      const p = Math.min(1, step / steps);
      deps.setLevel(start * (1 - p));
      if (p < 1) return;
      cancelFade();
      void deps.fullStop().then(() => deps.restoreLevel(start));
    }, period);
  }

  function beginFadePhase(): void {
    sleepTimeout = null;
    const timer = store.getState().sleepTimer;
    store.patch({
      sleepTimer: timer
        ? { ...timer, phase: "fading", fadeEndsAt: Date.now() + SLEEP_FADE_MS }
        : null,
    });
    void fadeOut(SLEEP_FADE_MS);
  }

  async function forget(): Promise<void> {
    await deps.item.removeValue().catch(logFailure("[player]", "removing the stored sleep timer"));
  }

  async function cancel(): Promise<void> {
    cancelTimeout();
    cancelFade();
    deps.setLevel(deps.level());
    store.patch({ sleepTimer: null });
    await forget();
  }

  return {
    async set(targetTime: number, durationMinutes: number | null, sourceMode: string) {
      const timer: SleepTimer = {
        targetTime,
        startedAt: Date.now(),
        durationMinutes,
        sourceMode,
        phase: "scheduled",
      };
      cancelFade();
      store.patch({ sleepTimer: timer });
      // Nothing reads the record back: a refused write must not keep the timer from running.
      await deps.item.setValue(timer).catch(logFailure("[player]", "storing the sleep timer"));
      cancelTimeout();
      const remaining = targetTime - Date.now();
      if (remaining <= 0) {
        beginFadePhase();
        return;
      }
      sleepTimeout = setTimeout(beginFadePhase, Math.max(0, remaining - SLEEP_FADE_MS));
    },

    cancel,

    /** A stop during the fade ends the timer too: nothing would be left to finish it. */
    stopFade(): void {
      if (store.getState().sleepTimer?.phase === "fading") void cancel();
      cancelFade();
    },

    /** The full stop ends whatever is pending; the caller clears the record and then `forget`s it. */
    cancelPending(): void {
      cancelFade();
      cancelTimeout();
    },

    forget,
  };
}

export type SleepTimerControl = ReturnType<typeof createSleepTimer>;
