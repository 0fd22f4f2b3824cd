// The real main window in the page, on a fake player: the capture view as a user sees it.
// Load only after storage is installed (the window's modules define items when they load).
import type { CapturePlayer, CaptureViewState } from "../../src/app/controllers/capture";
import type { WindowPlayer } from "../../src/app/controllers/main-window";
import type { CaptureTarget, NativeOutputDevice } from "../../src/player/capture-types";
import { initialPlayerState, type PlayerState } from "../../src/player/player-state";
import { mountMainWindow } from "./window-page";
import "../../src/app/styles/fonts";
import "../../src/app/styles/app.css";
import "../../src/app/styles/capture.css";

export interface CaptureFixture {
  calls: string[];
  /** Answers of the host's lists; a string makes the call fail with that message. */
  targets: CaptureTarget[] | string;
  devices: NativeOutputDevice[] | string;
  patch(fields: Partial<CaptureViewState>): void;
  /** Ends the pending capture start, as the player does when its steps are done. */
  finishStart(fields: Partial<CaptureViewState>): void;
}

declare global {
  interface Window {
    capture: CaptureFixture;
  }
}

export async function mountCaptureFixture(
  root: HTMLElement,
  setup: Pick<CaptureFixture, "targets" | "devices">,
): Promise<void> {
  const state: PlayerState = initialPlayerState();
  const listeners = new Set<(s: PlayerState) => void>();
  let endStart: (() => void) | null = null;
  const fixture: CaptureFixture = {
    calls: [],
    ...setup,
    patch(fields) {
      Object.assign(state, fields);
      for (const listener of listeners) listener({ ...state });
    },
    finishStart(fields) {
      fixture.patch(fields);
      endStart?.();
    },
  };
  const answer = <T,>(value: T | string): Promise<T> =>
    typeof value === "string" ? Promise.reject(new Error(value)) : Promise.resolve(value);

  const player: WindowPlayer & CapturePlayer = {
    getState: () => ({ ...state }),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setVolume(volume) {
      fixture.calls.push(`volume ${volume}`);
      fixture.patch({ volume });
    },
    toggleMute() {
      fixture.calls.push("mute");
      fixture.patch({ isMuted: !state.isMuted });
    },
    setEffects() {},
    async setSleepTimer() {},
    async cancelSleepTimer() {},
    startSystemCapture(targetId) {
      fixture.calls.push(`start ${targetId}`);
      return new Promise((resolve) => {
        endStart = resolve;
      });
    },
    async stopSystemCapture() {
      fixture.calls.push("stop");
      fixture.patch({ systemCaptureActive: false, systemCaptureTargetName: null });
    },
    listSystemCaptureTargets: () => answer(fixture.targets),
    listNativeOutputDevices: () => answer(fixture.devices),
    getNativeOutputRoutingStatus: async () => ({
      backend: "pulse",
      available: true,
      defaultDeviceName: null,
      deviceCount: 0,
      reason: null,
    }),
    async setNativeOutputDevice(id) {
      fixture.calls.push(`output ${id}`);
      fixture.patch({ nativeOutputDeviceId: id });
    },
    async mediaPlayPause() {
      fixture.calls.push("media play-pause");
    },
    async mediaNext() {
      fixture.calls.push("media next");
    },
    async mediaPrevious() {
      fixture.calls.push("media previous");
      throw new Error("Media command 'previous' failed — no active media session");
    },
    async mediaSeekTo(seconds) {
      fixture.calls.push(`seek ${seconds}`);
    },
    async listOutputDevices() {
      fixture.patch({
        outputDeviceRoutingSupported: false,
        outputDeviceRoutingReason:
          "Processed audio follows the system default output in this desktop runtime.",
      });
      return [];
    },
  };
  window.capture = fixture;

  await mountMainWindow(root, player, { capturePlayer: player, dispatch: async () => undefined });
}
