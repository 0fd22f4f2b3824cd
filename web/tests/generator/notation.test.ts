import { describe, expect, it } from "vitest";
import { durationName, durationSteps } from "../../src/generator/music-time";
import { midiOf, noteName } from "../../src/generator/pitch";

describe("time and pitch notation", () => {
  it.each([
    ["1m", 8],
    ["2n", 4],
    ["4n", 2],
    ["8n", 1],
    ["16n", 4],
    ["3t", 4],
  ])("%s lasts %i steps", (name, steps) => {
    expect(durationSteps(name)).toBe(steps);
  });

  it.each([
    [12, "1m"],
    [8, "1m"],
    [7.5, "2n"],
    [4, "2n"],
    [3, "4n"],
    [2, "4n"],
    [1.5, "8n"],
    [0, "8n"],
  ])("%d steps are named %s", (steps, name) => {
    expect(durationName(steps)).toBe(name);
  });

  it.each([
    ["C4", 60],
    ["A3", 57],
    ["C#-1", 1],
    ["B9", 131],
    ["G#2", 44],
    ["Db4", 60],
    ["E#4", 60],
    ["C10", 60],
    ["", 60],
  ])("%j is MIDI %i", (name, midi) => {
    expect(midiOf(name)).toBe(midi);
  });

  it("names MIDI numbers with sharps, round-tripping every note", () => {
    expect(noteName(60)).toBe("C4");
    expect(noteName(1)).toBe("C#-1");
    expect(noteName(45)).toBe("A2");
    for (let m = 0; m < 120; m++) expect(midiOf(noteName(m))).toBe(m);
  });
});
