import { describe, expect, it } from "vitest";
import { createPlayerStore } from "../../src/player/player-store";
import { makePlayer } from "./fakes";

describe("player store", () => {
  it("hands out copies, notifies after merging in subscription order, and unsubscribes", () => {
    const store = createPlayerStore();
    const heard: string[] = [];
    const held = store.getState();
    store.subscribe((s) => heard.push(`first ${s.volume}`));
    const unsubscribe = store.subscribe((s) => {
      heard.push(`second ${s.volume}`);
      s.volume = 0; // a listener's copy is its own
    });
    store.patch({ volume: 0.2 });
    unsubscribe();
    store.patch({ isMuted: true });
    expect(heard).toEqual(["first 0.2", "second 0.2", "first 0.2"]);
    expect(held.volume).toBe(0.7);
    expect(store.getState()).toMatchObject({ volume: 0.2, isMuted: true });
  });

  it("the player offers exactly these operations", () => {
    const { player } = makePlayer();
    expect(Object.keys(player).sort()).toEqual(
      [
        "getState",
        "subscribe",
        "playStation",
        "pause",
        "resume",
        "stop",
        "fullStop",
        "setVolume",
        "toggleMute",
        "setEffects",
        "setSleepTimer",
        "cancelSleepTimer",
        "connectGenStream",
        "disconnectGenStream",
        "getFrequencyBands",
        "ensureEngine",
        "refreshRoutingState",
        "startSystemCapture",
        "stopSystemCapture",
        "listSystemCaptureTargets",
        "startNativePlayback",
        "stopNativePlayback",
        "listOutputDevices",
        "setOutputDevice",
        "promptForOutputDevice",
        "listNativeOutputDevices",
        "getNativeOutputRoutingStatus",
        "setNativeOutputDevice",
        "mediaPlayPause",
        "mediaNext",
        "mediaPrevious",
        "mediaSeekTo",
      ].sort(),
    );
  });
});
