import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UNABLE_TO_CONNECT } from "../../src/player/player-state";
import { makePlayer } from "./fakes";

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe("player: stations and retries", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it("plays a station through the relay with the element in anonymous CORS mode", async () => {
    const { player, media, engine } = makePlayer();
    await player.playStation("lofi-girl");
    await flush();
    expect(media.crossOrigin).toBe("anonymous");
    expect(media.src).toBe("http://127.0.0.1:9/relay?url=https%3A%2F%2Fexample.test%2Flofi");
    expect(engine.initialized).toBe(true);
    expect(engine.sourceActive).toBe(true);
    expect(player.getState()).toMatchObject({
      status: "playing",
      currentStationId: "lofi-girl",
      error: null,
    });
  });

  it("ignores an unknown station id without a notification", async () => {
    const { player, media, statuses } = makePlayer();
    await player.playStation("no-such-station");
    expect(statuses).toEqual([]);
    expect(media.plays).toBe(0);
    expect(player.getState().currentStationId).toBeNull();
  });

  it("retries a refused stream after 1, 2 and 4 s, then reports the error", async () => {
    const { player, media } = makePlayer();
    media.playOutcome = "refuse";
    await player.playStation("lofi-girl");
    await flush();
    // The refusal and the element's error event for the same start count as one attempt.
    media.fire("error");
    const playsAt: number[] = [];
    const start = Date.now();
    for (let ms = 0; ms < 8000; ms += 100) {
      const before = media.plays;
      await vi.advanceTimersByTimeAsync(100);
      if (media.plays > before) playsAt.push(Date.now() - start);
    }
    expect(playsAt).toEqual([1000, 3000, 7000]);
    expect(player.getState()).toMatchObject({ status: "error", error: UNABLE_TO_CONNECT });
    // resume makes a single attempt: the count is used up.
    await player.resume();
    await flush();
    expect(player.getState().status).toBe("error");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("pause during a pending retry cancels it and leaves the status at loading", async () => {
    const { player, media } = makePlayer();
    media.playOutcome = "refuse";
    await player.playStation("lofi-girl");
    await flush();
    player.pause();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(media.plays).toBe(1);
    expect(player.getState().status).toBe("loading");
  });

  it("stop keeps the station and does not retry on the cleared source; fullStop clears it", async () => {
    const { player, media } = makePlayer();
    await player.playStation("lofi-girl");
    await flush();
    player.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(media.plays).toBe(1);
    expect(player.getState()).toMatchObject({ status: "idle", currentStationId: "lofi-girl" });
    await player.fullStop();
    expect(player.getState()).toMatchObject({ status: "idle", currentStationId: null });
  });

  it("an engine that fails to start does not stop playback", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { player, engine } = makePlayer();
    engine.failInit = true;
    await player.playStation("lofi-girl");
    await flush();
    expect(player.getState().status).toBe("playing");
    expect(error).toHaveBeenCalledWith("[player] engine init FAILED:", expect.any(Error));
    error.mockRestore();
  });
});

describe("player: volume, mute, effects, listeners", () => {
  it("mute never changes volume and sets the effective level on the element and the engine", () => {
    const { player, media, engine } = makePlayer();
    player.setVolume(0.4);
    player.toggleMute();
    expect(player.getState()).toMatchObject({ volume: 0.4, isMuted: true });
    expect([media.volume, engine.volume]).toEqual([0, 0]);
    player.toggleMute();
    expect([media.volume, engine.volume]).toEqual([0.4, 0.4]);
  });

  it("forwards normalised effects only to an initialised engine, and always notifies", async () => {
    const { player, engine, statuses } = makePlayer();
    player.setEffects({ lowPass: { enabled: true, intensity: 500 } } as never);
    expect(engine.effects).toEqual([]);
    expect(statuses.length).toBe(1);
    expect(player.getState().effectSettings.lowPass).toEqual({ enabled: true, intensity: 100 });
    await player.ensureEngine();
    expect(engine.effects.at(-1)?.lowPass.intensity).toBe(100);
  });

  it("a throwing listener is logged and the others still hear the change", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { player } = makePlayer();
    const heard: number[] = [];
    player.subscribe(() => {
      throw new Error("view broke");
    });
    player.subscribe((s) => heard.push(s.volume));
    player.setVolume(0.3);
    expect(heard).toEqual([0.3]);
    expect(error).toHaveBeenCalledWith("Player state listener error:", expect.any(Error));
    error.mockRestore();
  });
});

describe("player: sleep timer", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-15T10:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  async function playing(volume = 0.8) {
    const made = makePlayer();
    made.player.setVolume(volume);
    await made.player.playStation("lofi-girl");
    await flush();
    return made;
  }

  it("a timer 10 s ahead fades at once and ends 5 s after the target, restoring the element volume", async () => {
    const { player, media, store } = await playing();
    await player.setSleepTimer(Date.now() + 10_000, null, "radio");
    await vi.advanceTimersByTimeAsync(0);
    expect(player.getState().sleepTimer).toMatchObject({
      phase: "fading",
      fadeEndsAt: Date.now() + 15_000,
    });
    expect(JSON.parse(store.data.get("hushwave:sleepTimer") ?? "null")).toMatchObject({
      sourceMode: "radio",
    });
    await vi.advanceTimersByTimeAsync(7500);
    expect(media.volume).toBeCloseTo(0.4, 1);
    expect(player.getState().status).toBe("playing");
    await vi.advanceTimersByTimeAsync(7500);
    expect(player.getState()).toMatchObject({
      status: "idle",
      currentStationId: null,
      sleepTimer: null,
    });
    expect(media.volume).toBe(0.8);
    expect(store.data.has("hushwave:sleepTimer")).toBe(false);
  });

  it("a timer in the past fades at once; one 20 min ahead waits until 15 s before its target", async () => {
    const past = await playing();
    await past.player.setSleepTimer(Date.now() - 1000, null, "radio");
    expect(past.player.getState().sleepTimer?.phase).toBe("fading");

    const later = await playing();
    const target = Date.now() + 20 * 60_000;
    await later.player.setSleepTimer(target, 20, "radio");
    await vi.advanceTimersByTimeAsync(20 * 60_000 - 15_001);
    expect(later.player.getState().sleepTimer?.phase).toBe("scheduled");
    await vi.advanceTimersByTimeAsync(1);
    expect(later.player.getState().sleepTimer?.phase).toBe("fading");
  });

  it("muted or at volume 0, the timer stops playback at the fade start without a fade", async () => {
    const { player } = await playing(0);
    await player.setSleepTimer(Date.now() + 5000, null, "radio");
    await vi.advanceTimersByTimeAsync(0);
    expect(player.getState()).toMatchObject({ status: "idle", sleepTimer: null });
  });

  it("cancelling during the fade restores the volume and playback continues", async () => {
    const { player, media } = await playing(0.6);
    await player.setSleepTimer(Date.now() + 1000, null, "radio");
    await vi.advanceTimersByTimeAsync(5000);
    expect(media.volume).toBeLessThan(0.6);
    await player.cancelSleepTimer();
    expect(media.volume).toBe(0.6);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(player.getState()).toMatchObject({ status: "playing", sleepTimer: null });
  });

  it("stop during the fade ends the timer and restores the volume", async () => {
    const { player, media } = await playing(0.6);
    await player.setSleepTimer(Date.now() + 1000, null, "radio");
    await vi.advanceTimersByTimeAsync(5000);
    player.stop();
    await flush();
    expect(player.getState()).toMatchObject({
      status: "idle",
      sleepTimer: null,
      currentStationId: "lofi-girl",
    });
    expect(media.volume).toBe(0.6);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("stop keeps a scheduled timer scheduled", async () => {
    const { player } = await playing();
    await player.setSleepTimer(Date.now() + 60_000, 1, "radio");
    player.stop();
    expect(player.getState().sleepTimer?.phase).toBe("scheduled");
  });
});
