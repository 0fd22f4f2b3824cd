import { runLogged } from "../log/log-failure";
import type { PlayerStore } from "./player-store";

/** The now-playing side of a capture: the poller and the captured application's media commands. */
export interface MediaSessionHooks {
  /** Sends the media command "pause" to the captured application. */
  pauseCapturedApp(): Promise<void>;
  startNowPlayingPoller(): Promise<void> | void;
  stopNowPlayingPoller(): void;
}

export function createMediaSession(store: PlayerStore, hooks: Partial<MediaSessionHooks>) {
  return {
    /** Once capture ends, the application would sound again unprocessed; only while capturing. */
    async pauseCapturedApp(): Promise<void> {
      if (!store.getState().systemCaptureActive) return;
      await runLogged("[capture]", "pausing the captured application", () =>
        hooks.pauseCapturedApp?.(),
      );
    },

    /** Part of a capture start: its failure fails the start. */
    async startNowPlayingPoller(): Promise<void> {
      await hooks.startNowPlayingPoller?.();
    },

    stopNowPlayingPoller(): Promise<void> {
      return runLogged("[capture]", "stopping the now-playing poller", () =>
        hooks.stopNowPlayingPoller?.(),
      );
    },
  };
}

export type MediaSessionControl = ReturnType<typeof createMediaSession>;
