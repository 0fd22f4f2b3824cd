import { describe, expect, it } from "vitest";
import {
  drumSlots,
  duckPoints,
  humanizeMax,
  laneVariation,
  loopBars,
  melodyVariation,
  noteSlots,
  transportSwing,
} from "../../../src/generator/engine/timing";
import type { DrumHit, NoteEvent } from "../../../src/generator/pattern-types";

const note = (step: number, velocity = 1): NoteEvent => ({
  step,
  note: "C4",
  duration: "8n",
  velocity,
});
const hit = (step: number, lane: DrumHit["lane"] = "kick"): DrumHit => ({
  step,
  lane,
  duration: "16n",
  velocity: 1,
});

const scripted = (values: number[]) => () => {
  const value = values.shift();
  if (value === undefined) throw new Error("no more draws");
  return value;
};

describe("note slots", () => {
  it.each([
    { step: 0, bars: 4, slot: 0 },
    { step: 7, bars: 4, slot: 14 },
    { step: 31, bars: 4, slot: 62 },
    { step: 33, bars: 4, slot: 2 },
    { step: 40, bars: 8, slot: 80 },
    { step: 72, bars: 8, slot: 16 },
  ])("step $step over $bars bars lands on slot $slot", ({ step, bars, slot }) => {
    expect([...noteSlots([note(step)], bars).keys()]).toEqual([slot]);
  });

  it("keeps every section's copy of an event on one slot, each with its velocity", () => {
    const slots = noteSlots([note(3, 0.5), note(35, 1), note(67, 0.8)], 4);
    expect(slots.get(6)?.map((e) => e.velocity)).toEqual([0.5, 1, 0.8]);
    expect(slots.size).toBe(1);
  });
});

describe("drum slots", () => {
  it.each([
    { step: 0, bars: 1, slot: 0 },
    { step: 7, bars: 1, slot: 14 },
    { step: 8, bars: 1, slot: null },
    { step: 8, bars: 2, slot: 16 },
    { step: -1, bars: 1, slot: null },
  ])("step $step over $bars bars goes to slot $slot", ({ step, bars, slot }) => {
    expect([...drumSlots([hit(step)], bars).keys()]).toEqual(slot === null ? [] : [slot]);
  });
});

describe("transport timing", () => {
  it.each([
    { bpm: 75, max: 0.08 },
    { bpm: 150, max: 0.04 },
    { bpm: 60, max: 0.1 },
  ])("humanisation at $bpm BPM is at most $max s", ({ bpm, max }) => {
    expect(humanizeMax(bpm)).toBeCloseTo(max, 10);
  });

  it.each([
    { simple: true, swing: 0.7, expected: 0.7 },
    { simple: false, swing: 0.7, expected: 0.5 },
    { simple: false, swing: 0.2, expected: 0.2 },
  ])("swing $swing (simple $simple) is $expected", ({ simple, swing, expected }) => {
    expect(transportSwing({ simple, swing })).toBe(expected);
  });

  it.each([
    { simple: true, chords: 8 },
    { simple: false, chords: 4 },
  ])("chords of a simple=$simple Pattern loop over $chords bars", ({ simple, chords }) => {
    expect(loopBars(simple)).toEqual({ melody: 4, chords, bass: 4 });
  });

  it("ducks to half in 25 ms and is back at 200 ms", () => {
    expect(duckPoints(10)).toEqual([
      { time: 10, value: 1 },
      { time: 10.025, value: 0.5 },
      { time: 10.2, value: 1 },
    ]);
  });
});

describe("variations", () => {
  it.each([
    { draws: [0.15, 0.2, 0.25], lanes: { kick: true, snare: true, hat: true } },
    { draws: [0.149, 0.199, 0.249], lanes: { kick: false, snare: false, hat: false } },
    { draws: [0.9, 0.1, 0.3], lanes: { kick: true, snare: false, hat: true } },
  ])("lane draws $draws switch $lanes", ({ draws, lanes }) => {
    expect(laneVariation(scripted([...draws]))).toEqual(lanes);
  });

  it.each([
    { draws: [0.25, 1], on: true, density: 0.5 },
    { draws: [0.24, 0], on: false, density: 0.2 },
  ])("melody draws $draws give on=$on at density $density", ({ draws, on, density }) => {
    const v = melodyVariation(scripted([...draws]));
    expect(v.on).toBe(on);
    expect(v.density).toBeCloseTo(density, 10);
  });
});
