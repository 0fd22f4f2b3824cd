import { runLogged } from "../log/log-failure";

/** Native playback, which the push loop feeds with the processed output. */
export interface NativePlaybackHooks {
  stopNativePlayback(): Promise<void> | void;
}

export function createPushLoop(hooks: Partial<NativePlaybackHooks>) {
  return {
    stopNativePlayback(): Promise<void> {
      return runLogged("[capture]", "stopping native playback", () => hooks.stopNativePlayback?.());
    },
  };
}

export type PushLoop = ReturnType<typeof createPushLoop>;
