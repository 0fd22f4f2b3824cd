import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PlayableStation } from "../../src/player/player";
import { normalizeCrossfade } from "../../src/player/station-crossfade";
import { FakeEngine, FakeMedia, makePlayer, settle } from "./fakes";

const STATIONS: Record<string, PlayableStation> = {
  a: { id: "a", streamUrl: "https://a.test/stream" },
  b: { id: "b", streamUrl: "https://b.test/stream" },
  c: { id: "c", streamUrl: "https://c.test/stream" },
};

/** An engine with two faders: it records each element's level and each fade it schedules. */
class FadingEngine extends FakeEngine {
  readonly attached: unknown[] = [];
  readonly levels = new Map<unknown, number>();
  readonly fades: { from: unknown; to: unknown; durationMs: number }[] = [];
  attachElement(element: HTMLMediaElement): boolean {
    this.attached.push(element);
    return true;
  }
  setElementLevel(element: HTMLMediaElement, level: number): void {
    this.levels.set(element, level);
  }
  crossfadeElements(from: HTMLMediaElement, to: HTMLMediaElement, durationMs: number): boolean {
    this.fades.push({ from, to, durationMs });
    this.levels.set(from, 0);
    this.levels.set(to, 1);
    return true;
  }
}

/** An element whose start the test may hold until it says the stream plays. */
class HeldMedia extends FakeMedia {
  held = false;
  override async play(): Promise<void> {
    if (!this.held) return super.play();
    this.plays++;
  }
}

/** What an element holds: its stream, or "" once released. */
const playing = (media: FakeMedia) => media.src;

function setup(enabled: boolean, durationMs = 3000) {
  const spare = new HeldMedia();
  const engine = new FadingEngine();
  const made = makePlayer({
    engine,
    spareElement: spare,
    crossfadeConfig: async () => ({ enabled, durationMs }),
    resolveStation: async (id) => STATIONS[id],
    streamAddress: async (url) => `relay:${url}`,
  });
  return { ...made, spare, engine, first: made.media };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("fading between stations", () => {
  it("keeps the old station until the new one plays, fades them over the set time, then releases the old", async () => {
    const { player, first, spare, engine } = setup(true, 3000);
    await player.playStation("a");
    await settle();
    expect(engine.attached).toEqual([spare]);
    player.setVolume(0.5);
    // The new station connects without playing yet.
    spare.held = true;

    await player.playStation("b");
    await settle();
    expect(playing(first)).toBe("relay:https://a.test/stream");
    expect(playing(spare)).toBe("relay:https://b.test/stream");
    expect(engine.levels.get(spare)).toBe(0);
    expect(engine.fades).toEqual([]);
    expect(player.getState()).toMatchObject({ status: "loading", currentStationId: "b" });
    // Both carry the user's volume; the fade is the faders' alone.
    expect([first.volume, spare.volume]).toEqual([0.5, 0.5]);

    spare.fire("playing");
    expect(engine.fades).toEqual([{ from: first, to: spare, durationMs: 3000 }]);
    expect(player.getState().status).toBe("playing");
    await vi.advanceTimersByTimeAsync(3000);
    expect(playing(first)).toBe("relay:https://a.test/stream");
    await vi.advanceTimersByTimeAsync(100);
    expect(playing(first)).toBe("");
    expect(playing(spare)).toBe("relay:https://b.test/stream");
    expect(vi.getTimerCount()).toBe(0);
    // The released element's events are not the stream's.
    first.fire("error");
    first.fire("playing");
    expect(player.getState().status).toBe("playing");
  });

  it.each<[string, boolean, () => Promise<void> | void]>([
    ["with the switch off", false, () => {}],
    ["from a paused station", true, () => {}],
  ])("a change %s uses one element, as before", async (name, enabled) => {
    const { player, first, spare, engine } = setup(enabled);
    await player.playStation("a");
    await settle();
    if (name.includes("paused")) player.pause();
    await player.playStation("b");
    await settle();
    expect(first.sources).toEqual(["relay:https://a.test/stream", "relay:https://b.test/stream"]);
    expect(spare.sources).toEqual([]);
    expect(engine.fades).toEqual([]);
    expect(player.getState()).toMatchObject({ status: "playing", currentStationId: "b" });
  });

  it.each<[string, (p: ReturnType<typeof setup>["player"]) => unknown]>([
    ["stop", (p) => p.stop()],
    ["pause", (p) => p.pause()],
    ["the full stop", (p) => p.fullStop()],
  ])("%s during the fade silences both stations at once", async (_name, act) => {
    const { player, first, spare, engine } = setup(true, 3000);
    await player.playStation("a");
    await settle();
    await player.playStation("b");
    await settle();
    expect(engine.fades).toHaveLength(1);
    await act(player);
    await settle();
    expect(playing(first)).toBe("");
    expect(engine.levels.get(spare)).toBe(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a third station during a fade releases the one fading out and fades from the current", async () => {
    const { player, first, spare, engine } = setup(true, 3000);
    await player.playStation("a");
    await settle();
    await player.playStation("b");
    await settle();
    await vi.advanceTimersByTimeAsync(1000);
    await player.playStation("c");
    await settle();
    expect(engine.fades.map((f) => [f.from, f.to])).toEqual([
      [first, spare],
      [spare, first],
    ]);
    expect(first.src).toBe("relay:https://c.test/stream");
    expect(spare.src).toBe("relay:https://b.test/stream");
    await vi.advanceTimersByTimeAsync(3100);
    expect(spare.src).toBe("");
    expect(first.src).toBe("relay:https://c.test/stream");
  });

  it("a new station that never connects stops the old one with the error", async () => {
    const { player, first, spare } = setup(true, 3000);
    await player.playStation("a");
    await settle();
    spare.playOutcome = "refuse";
    await player.playStation("b");
    await settle();
    expect(playing(first)).toBe("relay:https://a.test/stream");
    await vi.advanceTimersByTimeAsync(1000 + 2000 + 4000);
    await settle();
    expect(player.getState()).toMatchObject({
      status: "error",
      error: "Unable to connect to station",
    });
    expect(playing(first)).toBe("");
  });

  it.each<[unknown, { enabled: boolean; durationMs: number }]>([
    [
      { enabled: true, durationMs: 1500 },
      { enabled: true, durationMs: 1500 },
    ],
    [
      { enabled: "yes", durationMs: -1 },
      { enabled: false, durationMs: 3000 },
    ],
    [null, { enabled: false, durationMs: 3000 }],
    [
      { enabled: true, durationMs: Number.NaN },
      { enabled: true, durationMs: 3000 },
    ],
  ])("the stored setting %o reads as %o", (stored, config) => {
    expect(normalizeCrossfade(stored)).toEqual(config);
  });
});
