import { describe, expect, it } from "vitest";
import { chooseMove, MelodyWalk } from "../../../src/generator/engine/melody-walk";

const scripted = (values: number[]) => () => {
  const value = values.shift();
  if (value === undefined) throw new Error("no more draws");
  return value;
};

describe("weighted move", () => {
  const weights = [0.1, 0.3, 0.2, 0.15, 0.15, 0.025, 0.025, 0.05];
  it.each([
    { draw: 0, move: 0 },
    { draw: 0.09, move: 0 },
    { draw: 0.11, move: 1 },
    { draw: 0.39, move: 1 },
    { draw: 0.94, move: 6 },
    { draw: 1, move: 7 },
  ])("draw $draw over all eight weights moves $move", ({ draw, move }) => {
    expect(chooseMove(weights, draw)).toBe(move);
  });

  it("normalises a shortened list: two weights 0.1 and 0.3 split at a quarter", () => {
    expect(chooseMove(weights.slice(0, 2), 0.25)).toBe(0);
    expect(chooseMove(weights.slice(0, 2), 0.26)).toBe(1);
  });
});

describe("simple melody walk", () => {
  it("lays 15 pitches around octave 5 of the root", () => {
    const walk = new MelodyWalk("A", () => 0);
    expect(walk.pitches).toEqual([
      "E5",
      "F#5",
      "G#5",
      "A5",
      "B5",
      "C#6",
      "D6",
      "E6",
      "F#6",
      "G#6",
      "A6",
      "B6",
      "C#7",
      "D7",
      "E7",
    ]);
    expect(walk.currentPosition).toBe(7);
  });

  it("rests when the draw is not below the density", () => {
    const walk = new MelodyWalk("C", scripted([0.33]));
    expect(walk.next(0.33)).toBeNull();
    expect(walk.currentPosition).toBe(7);
  });

  it.each([
    // play, direction (>0.5 down), move draw, velocity draw
    { draws: [0, 0.6, 0.5, 0], position: 5, note: "E5", velocity: 0.4 },
    { draws: [0, 0.4, 0.5, 1], position: 9, note: "B5", velocity: 0.55 },
    { draws: [0, 0.6, 0, 0.5], position: 7, note: "G5", velocity: 0.475 },
  ])("draws $draws move to position $position ($note)", ({ draws, position, note, velocity }) => {
    const walk = new MelodyWalk("C", scripted([...draws]));
    const played = walk.next(1);
    expect(played?.note).toBe(note);
    expect(played?.duration).toBe("2n");
    expect(played?.velocity).toBeCloseTo(velocity, 10);
    expect(walk.currentPosition).toBe(position);
  });

  it("at the bottom only goes up, without a direction draw", () => {
    const draws = [0, 0.6, 1, 0, /* play, move, velocity */ 0, 0.99, 0];
    const walk = new MelodyWalk("C", scripted(draws));
    walk.next(1);
    expect(walk.currentPosition).toBe(0);
    expect(walk.next(1)?.note).toBe("F5");
    expect(walk.currentPosition).toBe(6);
    expect(draws).toEqual([]);
  });

  it("re-keying keeps the place on the scale", () => {
    const walk = new MelodyWalk("C", scripted([0, 0.6, 0.5, 0]));
    walk.next(1);
    walk.rekey("D");
    expect(walk.currentPosition).toBe(5);
    expect(walk.pitches[5]).toBe("F#5");
  });
});
