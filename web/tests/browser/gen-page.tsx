// The real main window in the page with a recording message controller: the Gen mode as a user
// sees it. Load only after storage is installed (the window's modules define items when they load).
import type { CapturePlayer } from "../../src/app/controllers/capture";
import type { WindowPlayer } from "../../src/app/controllers/main-window";
import type { Message } from "../../src/init-shared/message-types";
import { initialPlayerState } from "../../src/player/player-state";
import { mountMainWindow } from "./window-page";
import "../../src/app/styles/fonts";
import "../../src/app/styles/app.css";

export interface GenFixture {
  sent: Message[];
  /** Message types the controller refuses, with the error text it gives. */
  refuse: Record<string, string>;
}

declare global {
  interface Window {
    gen: GenFixture;
  }
}

export async function mountGenFixture(root: HTMLElement): Promise<void> {
  const fixture: GenFixture = { sent: [], refuse: {} };
  window.gen = fixture;
  const dispatch = async (message: Message): Promise<unknown> => {
    fixture.sent.push(JSON.parse(JSON.stringify(message)));
    const refusal = fixture.refuse[message.type];
    if (refusal !== undefined) throw new Error(refusal);
    return undefined;
  };
  const state = initialPlayerState();
  const player: WindowPlayer = {
    getState: () => ({ ...state }),
    subscribe: () => () => {},
    setVolume() {},
    toggleMute() {},
    setEffects() {},
    async setSleepTimer() {},
    async cancelSleepTimer() {},
  };

  await mountMainWindow(root, player, {
    // The capture view is not shown here.
    capturePlayer: player as unknown as CapturePlayer,
    dispatch,
  });
}
