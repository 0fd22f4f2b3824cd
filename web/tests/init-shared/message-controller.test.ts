import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultEffectSettings } from "../../src/constants/effect-settings";
import {
  addBroadcastListener,
  dispatchMessage,
  initDesktopMessaging,
  type MessagingPlayer,
  registerMessageType,
  resetMessagingForTests,
  setGeneratorStopper,
} from "../../src/init-shared/message-controller";
import type { Broadcast } from "../../src/init-shared/message-types";
import { initialPlayerState, type PlayerState } from "../../src/player/player-state";

function fakePlayer() {
  const state: PlayerState = initialPlayerState();
  const listeners = new Set<(s: PlayerState) => void>();
  const calls: unknown[][] = [];
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  const player: MessagingPlayer & { calls: unknown[][]; emit(patch: Partial<PlayerState>): void } =
    {
      calls,
      getState: () => ({ ...state }),
      subscribe(listener) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      playStation: async (id) => {
        calls.push(["playStation", id]);
      },
      pause: record("pause"),
      resume: async () => {
        calls.push(["resume"]);
      },
      stop: record("stop"),
      setVolume: record("setVolume"),
      toggleMute: record("toggleMute"),
      setEffects: record("setEffects"),
      getFrequencyBands: (count = 16) => Array.from({ length: count }, (_, i) => i * 10),
      emit(patch) {
        Object.assign(state, patch);
        for (const l of listeners) {
          try {
            l({ ...state });
          } catch {
            // the player logs a failed listener and goes on
          }
        }
      },
    };
  return player;
}

describe("message controller", () => {
  let player: ReturnType<typeof fakePlayer>;
  beforeEach(() => {
    resetMessagingForTests();
    player = fakePlayer();
  });
  afterEach(() => {
    void dispatchMessage({ type: "STOP_VISUALIZER" });
    vi.useRealTimers();
  });

  it("installs a page runtime object through which listeners register", async () => {
    expect(typeof globalThis.browser?.runtime.onMessage.addListener).toBe("function");
    await expect(globalThis.browser?.runtime.sendMessage({ type: "x" })).resolves.toBeUndefined();
  });

  it("does nothing with messages sent before it is wired", async () => {
    await expect(dispatchMessage({ type: "PLAY_RADIO", stationId: "a" })).resolves.toBeUndefined();
    expect(player.calls).toEqual([]);
  });

  const settings = defaultEffectSettings();
  it.each([
    [{ type: "PLAY_RADIO", stationId: "somafm-lush" }, ["playStation", "somafm-lush"]],
    [{ type: "PAUSE_RADIO" }, ["pause"]],
    [{ type: "RESUME_RADIO" }, ["resume"]],
    [{ type: "STOP_RADIO" }, ["stop"]],
    [{ type: "SET_VOLUME", volume: 0.35 }, ["setVolume", 0.35]],
    [{ type: "TOGGLE_MUTE" }, ["toggleMute"]],
    [{ type: "SET_EFFECTS", settings }, ["setEffects", settings]],
  ])("routes %o to the player and resolves with nothing", async (message, call) => {
    initDesktopMessaging(player);
    await expect(dispatchMessage(message)).resolves.toBeUndefined();
    expect(player.calls).toEqual([call]);
  });

  it("answers GET_STATE with the full state and ignores unknown types", async () => {
    initDesktopMessaging(player);
    player.emit({ systemCaptureActive: true, nativePlaybackUnderruns: 3 });
    const state = (await dispatchMessage({ type: "GET_STATE" })) as PlayerState;
    expect(state.systemCaptureActive).toBe(true);
    expect(state.nativePlaybackUnderruns).toBe(3);
    expect(Object.keys(state).sort()).toEqual(Object.keys(initialPlayerState()).sort());
    await expect(dispatchMessage({ type: "NOT_A_TYPE" })).resolves.toBeUndefined();
    expect(player.calls).toEqual([]);
  });

  it("stops the generator before a station plays and rejects with the player's failure", async () => {
    initDesktopMessaging(player);
    const order: string[] = [];
    setGeneratorStopper(() => order.push("stop generator"));
    player.playStation = async (id) => {
      order.push(`play ${id}`);
      throw new Error("Unable to connect to station");
    };
    await expect(dispatchMessage({ type: "PLAY_RADIO", stationId: "a" })).rejects.toThrow(
      "Unable to connect to station",
    );
    expect(order).toEqual(["stop generator", "play a"]);
  });

  it("broadcasts four fields on every player change, in registration order", () => {
    initDesktopMessaging(player);
    initDesktopMessaging(player);
    const seen: [string, Broadcast][] = [];
    addBroadcastListener((r) => seen.push(["first", r]));
    const remove = addBroadcastListener((r) => seen.push(["second", r]));
    player.emit({ status: "loading", currentStationId: "x", volume: 0.4, error: "e" });
    remove();
    player.emit({ isMuted: true });
    const state = { status: "loading", currentStationId: "x", volume: 0.4, isMuted: false };
    expect(seen).toEqual([
      ["first", { type: "STATE_UPDATE", state }],
      ["second", { type: "STATE_UPDATE", state }],
      ["first", { type: "STATE_UPDATE", state: { ...state, isMuted: true } }],
    ]);
  });

  it("a throwing listener is logged and the later ones still hear the record", () => {
    initDesktopMessaging(player);
    const seen: string[] = [];
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    addBroadcastListener(() => {
      throw new Error("boom");
    });
    addBroadcastListener(() => seen.push("later"));
    player.emit({ volume: 0.2 });
    expect(seen).toEqual(["later"]);
    expect(error).toHaveBeenCalledWith(
      "[messaging] STATE_UPDATE listener failed:",
      expect.any(Error),
    );
    error.mockRestore();
  });

  it("feeds 16 bands while the visualizer runs, and stops", async () => {
    vi.useFakeTimers();
    initDesktopMessaging(player, { feedPeriodMs: 50 });
    const records: Broadcast[] = [];
    addBroadcastListener((r) => records.push(r));
    await dispatchMessage({ type: "START_VISUALIZER" });
    await dispatchMessage({ type: "START_VISUALIZER" });
    vi.advanceTimersByTime(150);
    expect(records).toHaveLength(3);
    expect(records[0]).toEqual({
      type: "VISUALIZER_DATA",
      bands: Array.from({ length: 16 }, (_, i) => i * 10),
    });
    await dispatchMessage({ type: "STOP_VISUALIZER" });
    vi.advanceTimersByTime(500);
    expect(records).toHaveLength(3);
  });

  it("stops the generator before capture starts, and passes later modules their types", async () => {
    const order: string[] = [];
    player.startSystemCapture = async (...target: never[]) => {
      order.push(`capture ${String(target[0])}`);
    };
    initDesktopMessaging(player);
    setGeneratorStopper(() => order.push("stop generator"));
    await player.startSystemCapture?.(...(["system"] as never[]));
    registerMessageType("STOP_GEN", () => order.push("STOP_GEN"));
    await dispatchMessage({ type: "STOP_GEN" });
    expect(order).toEqual(["stop generator", "capture system", "STOP_GEN"]);
  });
});
