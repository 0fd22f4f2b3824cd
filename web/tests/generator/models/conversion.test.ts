import { describe, expect, it } from "vitest";
import { chordProgression, chordSymbol } from "../../../src/generator/models/chord-symbols";
import { drumsFromSequence, tileDrums } from "../../../src/generator/models/drum-conversion";
import {
  melodyFromSequence,
  melodyPrimer,
  melodySteps,
} from "../../../src/generator/models/melody-request";
import type { ModelNote } from "../../../src/generator/models/note-sequence";

const chord = (root: string, notes: string[]) => ({ root, notes });

describe("chord symbols", () => {
  it.each([
    [chord("A2", ["A3", "C4", "E4", "G4"]), "Am7"],
    [chord("F2", ["F3", "A3", "C4", "E4"]), "Fmaj7"],
    [chord("G2", ["B3", "D4", "F4"]), "G7"],
    [chord("C#2", ["C#3", "F3", "G#3"]), "C#"],
    [chord("D2", ["F3", "A3"]), "Dm"],
    [chord("E2", ["B3", "E4", "F#4"]), "E"],
  ])("%j is %s", (bar, symbol) => {
    expect(chordSymbol(bar)).toBe(symbol);
  });

  it("bar b takes chord b modulo the number of chords", () => {
    const chords = [chord("A2", ["C3", "E3"]), chord("F2", ["A2", "C3"])];
    expect(chordProgression(chords, 5)).toEqual(["Am", "F", "Am", "F", "Am"]);
  });
});

describe("the melody request", () => {
  it.each([
    ["A2", [57, 61, 64, 61]],
    ["D5", [62, 66, 69, 66]],
    ["C1", [48, 52, 55, 52]],
  ])("a first root %s gives the primer %j", (root, pitches) => {
    const primer = melodyPrimer(midiOfName(root));
    expect(primer.notes?.map((n) => n.pitch)).toEqual(pitches);
    expect(primer.notes?.map((n) => [n.quantizedStartStep, n.quantizedEndStep])).toEqual([
      [0, 3],
      [4, 7],
      [8, 11],
      [12, 15],
    ]);
    expect(primer.totalQuantizedSteps).toBe(16);
    expect(primer.quantizationInfo?.stepsPerQuarter).toBe(4);
  });

  it.each([
    [16, 240],
    [2, 16],
    [1, 16],
  ])("%i bars ask for %i steps", (bars, steps) => {
    expect(melodySteps(bars)).toBe(steps);
  });

  it.each<[string, ModelNote, object | null]>([
    [
      "7..9 is step 3, an eighth",
      { pitch: 64, quantizedStartStep: 7, quantizedEndStep: 9 },
      { step: 3, note: "E4", duration: "8n" },
    ],
    [
      "16 sixteenths are a bar",
      { pitch: 60, quantizedStartStep: 0, quantizedEndStep: 16 },
      { duration: "1m" },
    ],
    [
      "8 sixteenths are a half",
      { pitch: 60, quantizedStartStep: 4, quantizedEndStep: 12 },
      { step: 2, duration: "2n" },
    ],
    [
      "4 sixteenths are a quarter",
      { pitch: 60, quantizedStartStep: 4, quantizedEndStep: 8 },
      { duration: "4n" },
    ],
    ["no pitch, start or end", {}, { step: 0, note: "C4", duration: "8n" }],
    ["velocity 127 is 1", { pitch: 67, velocity: 127, quantizedStartStep: 2 }, { velocity: 1 }],
    ["no velocity draws 0.35 + 0.3 r", { pitch: 67 }, { velocity: 0.35 + 0.3 * 0.5 }],
    ["pitch 128 is dropped", { pitch: 128, quantizedStartStep: 0 }, null],
    ["pitch −3 is dropped", { pitch: -3, quantizedStartStep: 0 }, null],
  ])("a note %s", (_name, note, expected) => {
    const events = melodyFromSequence({ notes: [note] }, () => 0.5);
    if (expected === null) expect(events).toEqual([]);
    else expect(events).toEqual([expect.objectContaining(expected)]);
  });
});

describe("the drum conversion", () => {
  it("a sample with only pitches 49 and 51 yields nothing", () => {
    const notes = [49, 51].map((pitch) => ({ pitch, quantizedStartStep: 0, quantizedEndStep: 1 }));
    expect(drumsFromSequence({ notes })).toEqual([]);
    expect(drumsFromSequence(undefined)).toEqual([]);
  });

  it("maps kick, snare and both hats, with defaults for what is missing", () => {
    const hits = drumsFromSequence({
      notes: [
        { quantizedStartStep: 0, quantizedEndStep: 2, velocity: 127 },
        { pitch: 38, quantizedStartStep: 8 },
        { pitch: 42, quantizedStartStep: 5, quantizedEndStep: 6, velocity: 64 },
        { pitch: 46, quantizedStartStep: 31, quantizedEndStep: 32 },
      ],
    });
    expect(hits).toEqual([
      { step: 0, lane: "kick", duration: "8n", velocity: 1 },
      { step: 4, lane: "snare", duration: "16n", velocity: 80 / 127 },
      { step: 2, lane: "hat", duration: "16n", velocity: 64 / 127 },
      { step: 15, lane: "hat", duration: "16n", velocity: 80 / 127 },
    ]);
  });

  it.each([
    [2, [3, 12]],
    [3, [3, 12, 19]],
    [4, [3, 12, 19, 28]],
  ])("two bars tile over %i bars at steps %j", (bars, steps) => {
    const two = [
      { step: 12, lane: "snare" as const, duration: "8n" as const, velocity: 0.5 },
      { step: 3, lane: "kick" as const, duration: "8n" as const, velocity: 0.5 },
    ];
    expect(tileDrums(two, bars).map((h) => h.step)).toEqual(steps);
  });
});

function midiOfName(name: string): number {
  const names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const match = /^([A-G]#?)(\d)$/.exec(name) as RegExpExecArray;
  return names.indexOf(match[1] as string) + (Number(match[2]) + 1) * 12;
}
