import { describe, expect, it } from "vitest";
import { buildPattern } from "../../src/generator/build-pattern";
import { genreKits, kitForSeed } from "../../src/generator/drum-kits";
import { resolveBpm, resolveGeneration } from "../../src/generator/resolve-generation";
import { BUILT_IN_TEMPLATES } from "../../src/generator/templates";

describe("resolveGeneration", () => {
  // Expected values from an independent implementation of the seed hash and the kit pick.
  it.each([
    ["tokyo-rain", 42, 75, [0, 0, 2, 12, 6, 0, 3], "night-light"],
    ["tokyo-rain", 7, 77, [0, 0, 1, 0, 0, 2, 1], "soft-touch"],
    ["tokyo-rain", 99999, 78, [0, 2, 5, 9, 0, 2, 1], "soft-slide"],
    ["midnight-study", 42, 76, [0, 0, 5, 10, 5, 6, 2], "og-boom-bap"],
    ["midnight-study", 7, 75, [0, 0, 2, 0, 0, 4, 1], "vinyl-classic"],
    ["midnight-study", 99999, 73, [0, 2, 1, 8, 0, 0, 1], "dusty-crate"],
  ] as const)("%s with seed %i: %i BPM, options %j, kit %s", (id, seed, bpm, values, kit) => {
    const resolved = resolveGeneration(id, seed);
    expect(resolved.bpm).toBe(bpm);
    const [keyToneOffset, bassToneOffset, drumKitOffset, chordIndex, melodyIndex, groove, bass] =
      values;
    expect(resolved.options).toEqual({
      keyToneOffset,
      bassToneOffset,
      drumKitOffset,
      chordIndex,
      melodyIndex,
      drumGrooveIndex: groove,
      bassPatternIndex: bass,
      templateAmbientIds: resolved.template.sound.ambientIds,
    });
    const pattern = buildPattern({ seed, genre: resolved.genre, bpm, ...resolved.options });
    expect(pattern.drumKitId).toBe(kit);
  });

  it("lands the seed's own kit pick on the template's chosen kit, for every seed", () => {
    for (const template of BUILT_IN_TEMPLATES) {
      const offered = genreKits(template.baseGenre);
      const wanted = template.generation.drumKitIds!.filter((id) => offered.includes(id));
      for (let seed = 0; seed < 300; seed++) {
        const { options, genre } = resolveGeneration(template.id, seed);
        expect(wanted).toContain(kitForSeed(seed, genre, options.drumKitOffset!));
        if (kitForSeed(seed, genre, 0) === kitForSeed(seed, genre, options.drumKitOffset!)) {
          expect(options.drumKitOffset).toBe(0);
        }
      }
    }
  });

  it("keeps a tempo inside the range, the same for the same seed", () => {
    expect(resolveBpm([80, 80], 12345)).toBe(80);
    expect(resolveBpm([78, 70], 42)).toBe(resolveBpm([70, 78], 42));
    const seen = new Set<number>();
    for (let seed = 0; seed < 200; seed++) {
      const bpm = resolveBpm([70, 78], seed);
      expect(bpm).toBe(resolveBpm([70, 78], seed));
      expect(Number.isInteger(bpm) && bpm >= 70 && bpm <= 78).toBe(true);
      seen.add(bpm);
    }
    expect(seen.size).toBe(9);
  });

  it("gives tokyo-rain a key tone offset of 0 for every seed: only piano is offered", () => {
    for (let seed = 0; seed < 100; seed++) {
      expect(resolveGeneration("tokyo-rain", seed).options.keyToneOffset).toBe(0);
    }
  });

  it("keeps what the base options set and fills the rest", () => {
    const base = { drumKitOffset: 0, keyToneOffset: 0, chordIndex: 19 };
    const { options } = resolveGeneration("tokyo-rain", 42, base);
    expect(options).toMatchObject(base);
    expect(options.melodyIndex).toBe(6);
    expect(options).not.toHaveProperty("drumKitId");
  });

  it.each([
    ["an unknown id, genre jazz-cafe", "no-such", "jazz-cafe", "jazz-corner"],
    ["an unknown id and genre", "no-such", "polka", "tokyo-rain"],
    ["a built-in id whatever the genre", "rainy-cafe", "vaporwave", "rainy-cafe"],
  ])("resolves %s to %s", (_, id, genre, expected) => {
    const resolved = resolveGeneration(id, 5, {}, genre);
    expect(resolved.template.id).toBe(expected);
    expect(resolved.genre).toBe(resolved.template.baseGenre);
  });
});
