import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CaptureHooks } from "../../src/player/player";
import type { SleepTimer } from "../../src/player/player-state";
import { createPlayerStore } from "../../src/player/player-store";
import type { StorageItem } from "../../src/storage";
import { makePlayer } from "./fakes";

const STEPS = [
  "pauseCapturedApp",
  "stopNowPlayingPoller",
  "stopNativePlayback",
  "teardownCapture",
  "resetCaptureStats",
] as const satisfies readonly (keyof CaptureHooks)[];

const refusingItem = (): StorageItem<SleepTimer | null> => ({
  getValue: async () => null,
  setValue: () => Promise.reject(new Error("quota exceeded")),
  removeValue: () => Promise.reject(new Error("quota exceeded")),
  watch: () => () => {},
});

/** A capturing player with a sleep timer set, whose step `failing` fails as `how` says. */
async function capturing(failing: string, how: "throws" | "rejects") {
  const ran: string[] = [];
  const hooks: Partial<CaptureHooks> = {};
  for (const step of STEPS) {
    hooks[step] = (() => {
      ran.push(step);
      if (step !== failing) return Promise.resolve();
      if (how === "throws") throw new Error(`${step} broke`);
      return Promise.reject(new Error(`${step} broke`));
    }) as never;
  }
  const store = createPlayerStore();
  const made = makePlayer({
    store,
    captureHooks: hooks,
    ...(failing === "sleep timer removal" ? { sleepTimerItem: refusingItem() } : {}),
  });
  await made.player.setSleepTimer(Date.now() + 3_600_000, 60, "radio");
  store.patch({
    systemCaptureActive: true,
    systemCaptureTargetId: "pid:4242",
    systemCaptureTargetName: "Player",
    systemCaptureTargetBundleId: "org.example.player",
  });
  const last: ReturnType<typeof made.player.getState>[] = [];
  made.player.subscribe((s) => last.push(s));
  return { ...made, ran, last };
}

describe("fullStop: the final notification goes out whatever fails before it", () => {
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    error = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    error.mockRestore();
    vi.useRealTimers();
  });

  it.each([
    ["pauseCapturedApp", "rejects", "[capture] pausing the captured application failed:"],
    ["stopNowPlayingPoller", "throws", "[capture] stopping the now-playing poller failed:"],
    ["stopNativePlayback", "rejects", "[capture] stopping native playback failed:"],
    ["stopNativePlayback", "throws", "[capture] stopping native playback failed:"],
    ["teardownCapture", "rejects", "[capture] tearing down capture failed:"],
    ["resetCaptureStats", "throws", "[capture] resetting capture statistics failed:"],
    ["sleep timer removal", "rejects", "[player] removing the stored sleep timer failed:"],
  ] as const)("%s %s: logged, later steps run, state cleared", async (failing, how, logged) => {
    const { player, ran, last } = await capturing(failing, how);
    await expect(player.fullStop()).resolves.toBeUndefined();
    expect(ran).toEqual([...STEPS]);
    expect(last.at(-1)).toMatchObject({
      status: "idle",
      currentStationId: null,
      sleepTimer: null,
      systemCaptureActive: false,
      systemCaptureTargetId: null,
      systemCaptureTargetName: null,
      systemCaptureTargetBundleId: null,
    });
    expect(error).toHaveBeenCalledWith(logged, expect.any(Error));
    // The old timer is gone: nothing fires later.
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a sleep timer whose record cannot be stored still fades and stops playback", async () => {
    const { player } = makePlayer({ sleepTimerItem: refusingItem() });
    await player.playStation("lofi-girl");
    await vi.advanceTimersByTimeAsync(0);
    await player.setSleepTimer(Date.now() + 20_000, null, "radio");
    expect(error).toHaveBeenCalledWith(
      "[player] storing the sleep timer failed:",
      expect.any(Error),
    );
    await vi.advanceTimersByTimeAsync(20_000);
    expect(player.getState()).toMatchObject({ status: "idle", sleepTimer: null });
  });
});
