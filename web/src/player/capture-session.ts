import { runLogged } from "../log/log-failure";
import type { PlayerState } from "./player-state";
import type { PlayerStore } from "./player-store";

/** The capture session's steps that radio playback and the full stop run. */
export interface CaptureSessionHooks {
  stopSystemCapture(): Promise<void>;
  teardownCapture(): Promise<void> | void;
  resetCaptureStats(): void;
}

/** What the full stop clears of a capture; the statistics are `resetCaptureStats`'s. */
export const CAPTURE_TARGET_CLEARED = {
  systemCaptureActive: false,
  systemCaptureTargetId: null,
  systemCaptureTargetName: null,
  systemCaptureTargetBundleId: null,
} as const satisfies Partial<PlayerState>;

/** The capture session as the player drives it. */
export function createCaptureSession(store: PlayerStore, hooks: Partial<CaptureSessionHooks>) {
  let stopping: Promise<void> | null = null;

  return {
    /** A station takes over from a running capture; overlapping requests share the one stop. */
    stopBeforeStation(): Promise<void> {
      if (stopping) return stopping;
      if (!store.getState().systemCaptureActive) return Promise.resolve();
      const stop = (async () => hooks.stopSystemCapture?.())().finally(() => {
        if (stopping === stop) stopping = null;
      });
      stopping = stop;
      return stop;
    },

    /** The full stop's share: each step runs even when the one before it failed. */
    async teardown(): Promise<void> {
      await runLogged("[capture]", "tearing down capture", () => hooks.teardownCapture?.());
      await runLogged("[capture]", "resetting capture statistics", () =>
        hooks.resetCaptureStats?.(),
      );
    },
  };
}

export type CaptureSession = ReturnType<typeof createCaptureSession>;
