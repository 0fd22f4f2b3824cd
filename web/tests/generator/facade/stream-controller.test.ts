import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildPattern } from "../../../src/generator/build-pattern";
import { kitForSeed } from "../../../src/generator/drum-kits";
import {
  type MutationType,
  pickMutation,
  StreamController,
} from "../../../src/generator/facade/stream-controller";
import { fakeEngine } from "./fake-engine";

const draws = (...values: number[]) => {
  const queue = [...values];
  return () => {
    const next = queue.shift();
    if (next === undefined) throw new Error("out of draws");
    return next;
  };
};

const KIND_OF: Record<string, MutationType> = {
  setEffects: "nudge-effects",
  replaceDrumSequence: "swap-drum-groove",
  replaceDrumKit: "cycle-drum-kit",
};

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("picking the next mutation", () => {
  it.each([
    // weights 5, 4, 4, 3, 1 of 17: boundaries at 5/17 ≈ 0.294, 9/17 ≈ 0.529, 13/17 ≈ 0.765, 16/17
    { s: [0], last: null, want: "nudge-effects" },
    { s: [0.3], last: null, want: "swap-drum-groove" },
    { s: [0.6], last: null, want: "mutate-melody" },
    { s: [0.8], last: null, want: "swap-chord-prog" },
    { s: [0.95], last: null, want: "cycle-drum-kit" },
    { s: [1], last: null, want: "nudge-effects" },
    // the repeat is redrawn among the other four, weights 4, 4, 3, 1 of 12
    { s: [0.1, 0], last: "nudge-effects", want: "swap-drum-groove" },
    { s: [0.1, 0.5], last: "nudge-effects", want: "mutate-melody" },
    { s: [0.95, 0.95], last: "cycle-drum-kit", want: "swap-chord-prog" },
    { s: [0.3, 0.2], last: "swap-drum-groove", want: "nudge-effects" },
    // the second walk finds none: the repeat stays
    { s: [0.1, 1], last: "nudge-effects", want: "nudge-effects" },
  ] as const)("draws $s after $last give $want", ({ s, last, want }) => {
    expect(pickMutation(draws(...s), last)).toBe(want);
  });

  it("two picks in a row differ over a long seeded run", () => {
    let last: MutationType | null = null;
    let random = 0x2545f491;
    const next = () => {
      random = (Math.imul(random, 1103515245) + 12345) >>> 0;
      return random / 4294967296;
    };
    const seen = new Set<MutationType>();
    for (let i = 0; i < 2000; i++) {
      const type = pickMutation(next, last);
      expect(type).not.toBe(last);
      seen.add(type);
      last = type;
    }
    expect(seen.size).toBe(5);
  });
});

describe("the stream controller", () => {
  const pattern = buildPattern({ seed: 321, genre: "lofi-hiphop", bpm: 80, simple: false });

  it("applies one mutation at a time: a slow replacement holds the next one back", async () => {
    const fake = fakeEngine();
    let release: () => void = () => {};
    let slow = 0;
    const blocking = () =>
      new Promise<void>((resolve) => {
        slow++;
        release = resolve;
      });
    fake.engine.replaceDrumSequence = blocking;
    fake.engine.replaceMelodySequence = blocking;
    fake.engine.replaceChordSequence = blocking;
    fake.engine.replaceBassSequence = blocking;
    fake.engine.replaceDrumKit = blocking;
    const effects = vi.spyOn(fake.engine, "setEffects");
    const controller = new StreamController(pattern, fake.engine);
    controller.start();
    await vi.waitFor(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
      expect(slow).toBeGreaterThan(0);
    });
    const held = { slow, effects: effects.mock.calls.length };
    await vi.advanceTimersByTimeAsync(30 * 60_000);
    expect({ slow, effects: effects.mock.calls.length }).toEqual(held);
    release();
    await vi.waitFor(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
      expect(slow + effects.mock.calls.length).toBeGreaterThan(held.slow + held.effects);
    });
    controller.stop();
  });

  it("nudges stay within 0.06 and 0..1, and a cycled kit is the one the seed picks with the new offset", async () => {
    const fake = fakeEngine();
    fake.engine.setEffects({ filterCutoff: 1, reverb: 0, vinyl: 0, wobble: 0, hiss: 0 });
    const before = fake.calls.length;
    const controller = new StreamController(pattern, fake.engine);
    controller.start();
    await vi.advanceTimersByTimeAsync(4 * 3600_000);
    controller.stop();
    const calls = fake.calls.slice(before);
    const kinds = calls.map((c) => KIND_OF[c.op]).filter((k) => k !== undefined);
    expect(kinds).toContain("nudge-effects");
    expect(kinds).toContain("cycle-drum-kit");

    let current = { filterCutoff: 1, reverb: 0, vinyl: 0, wobble: 0, crush: 0, hiss: 0 };
    for (const call of calls.filter((c) => c.op === "setEffects")) {
      const [key, value] = Object.entries(call.args[0] as object)[0] as [
        keyof typeof current,
        number,
      ];
      expect(value).toBeGreaterThanOrEqual(0);
      expect(value).toBeLessThanOrEqual(1);
      expect(Math.abs(value - current[key])).toBeLessThanOrEqual(0.06 + 1e-12);
      current = { ...current, [key]: value };
    }
    expect(fake.engine.getEffects()).toEqual(current);

    const kits = calls.filter((c) => c.op === "replaceDrumKit");
    kits.forEach((call, i) => {
      const offset = pattern.drumKitOffset + i + 1;
      expect(call.args[0]).toMatchObject({
        drumKitOffset: offset,
        drumKitId: kitForSeed(321, "lofi-hiphop", offset),
      });
      expect(call.args[1]).toBe(1.5);
    });
  });
});
