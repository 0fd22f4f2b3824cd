import { describe, expect, it } from "vitest";
import {
  chooseBySeed,
  fnv1a,
  SEED_MIX,
  seededRandom,
  seedHash,
  streamRandom,
} from "../../src/generator/random";

const draws = (g: () => number, n: number) => Array.from({ length: n }, g);

// Reference values from an independent big-integer implementation of the published algorithms.
describe("seeded random numbers", () => {
  it.each([
    [0, [0.26642920868471265, 0.0003297457005828619, 0.2232720274478197]],
    [1, [0.6270739405881613, 0.002735721180215478, 0.5274470399599522]],
    [42, [0.6011037519201636, 0.44829055899754167, 0.8524657934904099]],
    [99999, [0.9799664029851556, 0.5245205943938345, 0.6052310366649181]],
  ])("Mulberry32 of seed %i starts %j", (seed, expected) => {
    expect(draws(seededRandom(seed), 3)).toEqual(expected);
  });

  it("a seed beyond 32 bits behaves as its lower 32 bits", () => {
    expect(draws(seededRandom(2 ** 32 + 42), 5)).toEqual(draws(seededRandom(42), 5));
    expect(draws(seededRandom(-1), 5)).toEqual(draws(seededRandom(2 ** 32 - 1), 5));
  });

  it.each([
    ["", 2166136261],
    ["a", 3826002220],
    ["foobar", 3214735720],
    ["bass-tone", 3047888785],
    ["stream-order", 306848208],
  ])("FNV-1a of %j is %i", (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });

  it("a stream is Mulberry32 of the seed xor the label's hash, independent of other labels", () => {
    expect(streamRandom(42, "bass-tone")()).toBe(0.23897039191797376);
    expect(draws(streamRandom(7, "proc-melody"), 4)).toEqual(
      draws(seededRandom((7 ^ fnv1a("proc-melody")) >>> 0), 4),
    );
    expect(streamRandom(7, "proc-melody")()).not.toBe(streamRandom(7, "proc-drums")());
  });
});

describe("the seed hash", () => {
  it.each([
    [0, 1, 162, 520022130],
    [1, 3, 843, 3375014680],
    [42, 5, 956, 434995965],
    [12345, 4, 870, 2751290063],
    [99999, 8, 153, 2730417215],
  ])(
    "seed %i hashes to %i of 9 (bpm), %i of 1000 (chord), %i (kit, full range)",
    (seed, bpm, chord, kit) => {
      expect(seedHash(seed, 9, SEED_MIX.bpm)).toBe(bpm);
      expect(seedHash(seed, 1000, SEED_MIX.chord)).toBe(chord);
      expect(seedHash(seed, 2 ** 32 - 1, SEED_MIX.drumKit)).toBe(kit);
    },
  );

  it("is 0 for an empty range and chooses nothing from an empty list", () => {
    expect(seedHash(42, 0, SEED_MIX.bpm)).toBe(0);
    expect(seedHash(42, -3, SEED_MIX.bpm)).toBe(0);
    expect(chooseBySeed([], 42, SEED_MIX.melody)).toBeUndefined();
  });

  it("stays in range and reaches every value over many seeds", () => {
    const seen = new Set<number>();
    for (let seed = 0; seed < 500; seed++) {
      const v = seedHash(seed, 7, SEED_MIX.groove);
      expect(v).toBeGreaterThanOrEqual(0);
      expect(v).toBeLessThan(7);
      seen.add(v);
    }
    expect(seen.size).toBe(7);
  });
});
