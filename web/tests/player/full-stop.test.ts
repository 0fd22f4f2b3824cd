import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CaptureHooks } from "../../src/player/player";
import type { SleepTimer } from "../../src/player/player-state";
import { createPlayerStore } from "../../src/player/player-store";
import type { StorageItem } from "../../src/storage";
import { commandNames, FakeWorkletNode, makePlayer } from "./fakes";

const STEPS = [
  "pauseCapturedApp",
  "stopNowPlayingPoller",
  "stopNativePlayback",
  "teardownCapture",
] as const;
const HOOKS = [
  "pauseCapturedApp",
  "stopNowPlayingPoller",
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
  const fail = (step: (typeof HOOKS)[number]) => {
    ran.push(step);
    if (step !== failing) return Promise.resolve();
    if (how === "throws") throw new Error(`${step} broke`);
    return Promise.reject(new Error(`${step} broke`));
  };
  const hooks: Partial<CaptureHooks> = {};
  for (const step of HOOKS) hooks[step] = () => fail(step);
  const store = createPlayerStore();
  const made = makePlayer({
    store,
    captureHooks: hooks,
    ...(failing === "sleep timer removal" ? { sleepTimerItem: refusingItem() } : {}),
  });
  await made.player.startSystemCapture("pid:4242");
  // The engine steps that stopping native playback and tearing down begin with.
  made.engine.setProcessedOutputTap.mockImplementation((handler) => {
    if (handler !== null) return;
    ran.push("stopNativePlayback");
    if (failing === "stopNativePlayback") throw new Error("tap broke");
  });
  made.engine.disconnectStream.mockImplementation(() => {
    ran.push("teardownCapture");
    if (failing === "teardownCapture") throw new Error("engine broke");
  });
  await made.player.setSleepTimer(Date.now() + 3_600_000, 60, "radio");
  store.patch({ systemCaptureUnderruns: 5 });
  const last: ReturnType<typeof made.player.getState>[] = [];
  made.player.subscribe((s) => last.push(s));
  return { ...made, ran, last };
}

describe("fullStop: the final notification goes out whatever fails before it", () => {
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("AudioWorkletNode", FakeWorkletNode);
    error = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    error.mockRestore();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it.each([
    ["pauseCapturedApp", "rejects", "[capture] pausing the captured application failed:"],
    ["stopNowPlayingPoller", "throws", "[capture] stopping the now-playing poller failed:"],
    ["stopNativePlayback", "throws", "[capture] stopping native playback failed:"],
    ["teardownCapture", "throws", "[capture] tearing down capture failed:"],
    ["sleep timer removal", "rejects", "[player] removing the stored sleep timer failed:"],
  ] as const)("%s %s: logged, later steps run, state cleared", async (failing, how, logged) => {
    const { player, ran, last, host } = await capturing(failing, how);
    expect(player.getState().systemCaptureActive).toBe(true);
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
      systemCaptureUnderruns: 0,
    });
    expect(error).toHaveBeenCalledWith(logged, expect.any(Error));
    // The host's capture ends whatever failed before it.
    expect(commandNames(host)).toContain("stop_capture");
    // The old timers, the sleep timer's and the status poll's, are gone: nothing fires later.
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
