import { describe, expect, it } from "vitest";
import { buildPattern } from "../../src/generator/build-pattern";
import { kitForSeed } from "../../src/generator/drum-kits";
import { GENRE_PROFILES, PROGRESSION_BANKS } from "../../src/generator/genres";
import { MELODY_RHYTHMS } from "../../src/generator/melody";
import {
  type BuildOptions,
  GENRE_IDS,
  type GenreId,
  type NoteEvent,
  type Pattern,
} from "../../src/generator/pattern-types";
import { midiOf, NOTE_NAMES, pitchClass, SCALES } from "../../src/generator/pitch";

const full = (seed: number, genre: GenreId, extra: Partial<BuildOptions> = {}) =>
  buildPattern({ seed, genre, bpm: 80, ...extra });
const simple = (seed: number, genre: GenreId = "chillhop") =>
  buildPattern({ seed, genre, bpm: 75, simple: true });

const SEEDS = Array.from({ length: 40 }, (_, i) => i * 2477 + 3);

/** Copies of the 4-bar material in section i of the form. */
const inSection = (events: NoteEvent[], i: number) =>
  events.filter((e) => e.step >= 32 * i && e.step < 32 * (i + 1));

const pcs = (notes: readonly string[]) => notes.map((n) => pitchClass(midiOf(n)));

function expectWellFormed(p: Pattern, genre: GenreId): void {
  const profile = GENRE_PROFILES[genre];
  const [root, scale] = p.key.split(" ") as [string, keyof typeof SCALES];
  expect(profile.roots).toContain(root);
  expect(profile.scales).toContain(scale);
  expect(p.sectionForm[0]).toBe("intro");
  expect(p.sectionForm.at(-1)).toBe("outro");
  expect(p.sectionForm.length).toBeGreaterThanOrEqual(4);
  expect(p.sectionForm.length).toBeLessThanOrEqual(7);
  expect(p.chords.map((c) => c.bar)).toEqual([0, 1, 2, 3]);
  // The procedural chain starts on the tonic.
  expect(pitchClass(midiOf(p.chords[0]!.root))).toBe(NOTE_NAMES.indexOf(root as "C"));
  for (const chord of p.chords) {
    const midi = chord.notes.map(midiOf);
    expect(midi).toEqual([...midi].sort((a, b) => a - b));
    expect(chord.root).toMatch(/2$/);
  }
  const end = 32 * p.sectionForm.length;
  for (const e of [...p.melody, ...p.bass, ...p.chordVoices]) expect(e.step).toBeLessThan(end);
  expect(inSection(p.melody, 0)).toEqual([]);
  expect(inSection(p.bass, 0)).toEqual([]);
  for (const hit of p.drumGroove) {
    expect(hit.step).toBeGreaterThanOrEqual(0);
    expect(hit.step).toBeLessThan(8);
    expect(hit.velocity).toBeGreaterThanOrEqual(0.05);
    expect(hit.velocity).toBeLessThanOrEqual(1);
  }
  // The procedural melody never starts a note on a bar line.
  for (const note of p.melody) expect(note.step % 8).not.toBe(0);
}

function expectSimpleShape(p: Pattern): void {
  expect(p.key).toMatch(/ major$/);
  expect(p.simple).toBe(true);
  expect(p.chords).toHaveLength(8);
  expect(p.chordVoices).toHaveLength(32);
  expect(p.melody).toEqual([]);
  expect(p.bass).toEqual([]);
  expect(p.sectionForm).toEqual(["A", "A"]);
  expect(p.drumKitId).toBe("default");
  expect(p.bassToneId).toBeNull();
  expect(p.drumGroove.map((h) => `${h.lane}${h.step}`).sort()).toEqual(
    ["kick0", "kick7", "snare4", "hat0", "hat2", "hat4", "hat6"].sort(),
  );
  for (const chord of p.chords) {
    const midi = chord.notes.map(midiOf);
    expect(midi).toEqual([...midi].sort((a, b) => a - b));
    expect(new Set(pcs(chord.notes)).size).toBe(4);
  }
}

describe("buildPattern", () => {
  it("gives an identical Pattern for the same options, simple and full", () => {
    for (const genre of GENRE_IDS) {
      expect(full(4242, genre)).toEqual(full(4242, genre));
      expect(full(7, genre, { chordIndex: 3, melodyIndex: 1 })).toEqual(
        full(7, genre, { chordIndex: 3, melodyIndex: 1 }),
      );
      expect(simple(4242, genre)).toEqual(simple(4242, genre));
    }
  });

  it("changes only the melody when melodyIndex changes", () => {
    // The procedural groove leaves room around the melody, so the groove is pinned here, as a
    // template's resolution always pins it.
    for (const genre of GENRE_IDS) {
      const pinned = { chordIndex: 2, drumGrooveIndex: 0 };
      const { melody: a, ...restA } = full(99, genre, { melodyIndex: 1, ...pinned });
      const { melody: b, ...restB } = full(99, genre, { melodyIndex: 2, ...pinned });
      expect(restA).toEqual(restB);
      expect(a).not.toEqual(b);
    }
  });

  it("draws the key and song form from the main stream (seed 42, lofi-hiphop)", () => {
    // By hand from Mulberry32(42): 0.601 → E of A D E G, 0.448 → minor, one discarded,
    // 0.670 → 4 + 2 sections, then 0.175 0.527 0.273 0.625 are all below 0.7.
    const p = full(42, "lofi-hiphop");
    expect(p.key).toBe("E minor");
    expect(p.sectionForm).toEqual(["intro", "A", "A", "A", "A", "outro"]);
    expect(p.drumKitId).toBe("crunchy-tape");
    expect(full(42, "lofi-hiphop", { drumKitOffset: 8 }).drumKitId).toBe("crunchy-tape");
    expect(kitForSeed(42, "lofi-hiphop", 1)).toBe("heavy-muddy");
  });

  it.each(GENRE_IDS)("%s: well-formed full Patterns over many seeds", (genre) => {
    for (const seed of SEEDS) expectWellFormed(full(seed, genre), genre);
  });
  it("wraps a bank index beyond the bank", () => {
    expect(PROGRESSION_BANKS["lofi-hiphop"]).toHaveLength(20);
    expect(full(5, "lofi-hiphop", { chordIndex: 25 }).chords).toEqual(
      full(5, "lofi-hiphop", { chordIndex: 5 }).chords,
    );
    expect(full(5, "jazz-cafe", { chordIndex: 25 }).chords).toEqual(
      full(5, "jazz-cafe", { chordIndex: 4 }).chords,
    );
    expect(full(5, "jazz-cafe", { chordIndex: -1 }).chords).toEqual(
      full(5, "jazz-cafe", { chordIndex: 20 }).chords,
    );
  });

  it.each(SEEDS.slice(0, 10))(
    "voices bank progressions with root, third and seventh (seed %i)",
    (seed) => {
      for (const genre of GENRE_IDS) {
        const p = full(seed, genre, { chordIndex: 7 });
        const [rootName, scale] = p.key.split(" ") as [string, keyof typeof SCALES];
        const tonic = NOTE_NAMES.indexOf(rootName as "C");
        const steps = SCALES[scale];
        const degrees = PROGRESSION_BANKS[genre][7]!;
        p.chords.forEach((chord, bar) => {
          const d = degrees[bar]!;
          const at = (k: number) => (tonic + steps[(d + k) % 7]!) % 12;
          expect(pcs([chord.root])).toEqual([at(0)]);
          expect(pcs(chord.notes)).toEqual(expect.arrayContaining([at(0), at(2), at(6)]));
        });
      }
    },
  );

  it("plays a template's rhythm when melodyIndex is given, modulo eight", () => {
    for (const genre of GENRE_IDS) {
      const p = full(321, genre, { melodyIndex: 10 });
      const onsets = new Set(p.melody.map((n) => n.step % 32));
      for (const step of onsets) expect(MELODY_RHYTHMS[2]).toContain(step);
    }
  });

  it("shapes sections: half-level chords in the intro, 0.8 in B, fading in the outro", () => {
    const seed = SEEDS.find((s) => full(s, "chillhop").sectionForm.includes("B"))!;
    const p = full(seed, "chillhop");
    const a = p.sectionForm.indexOf("A");
    const b = p.sectionForm.indexOf("B");
    const outro = p.sectionForm.length - 1;
    const level = (i: number) => inSection(p.chordVoices, i).map((e) => e.velocity);
    const reference = level(a);
    expect(level(0)).toEqual(reference.map((v) => v * 0.5));
    expect(level(b)).toEqual(reference.map((v) => v * 0.8));
    inSection(p.chordVoices, outro).forEach((e, k) => {
      expect(e.velocity).toBeCloseTo(reference[k]! * (0.6 - (0.4 * (e.step % 32)) / 32), 12);
    });
    expect(inSection(p.bass, outro).map((e) => e.velocity)).toEqual(
      inSection(p.bass, a).map((e) => e.velocity * 0.5),
    );
  });
});

describe("bass families", () => {
  const firstA = (p: Pattern) =>
    inSection(p.bass, p.sectionForm.indexOf("A") >= 0 ? p.sectionForm.indexOf("A") : 1);
  const local = (p: Pattern) => {
    const events = firstA(p);
    const base = Math.floor(events[0]!.step / 32) * 32;
    return events.map((e) => ({ ...e, step: e.step - base }));
  };
  const roots = (p: Pattern) => p.chords.map((c) => midiOf(c.root));

  it("pedal holds each chord root for the bar", () => {
    const p = full(11, "lofi-hiphop", { bassPatternIndex: 0 });
    const bass = local(p);
    expect(bass.map((e) => [e.step, e.duration])).toEqual([
      [0, "1m"],
      [8, "1m"],
      [16, "1m"],
      [24, "1m"],
    ]);
    expect(bass.map((e) => midiOf(e.note))).toEqual(roots(p));
  });

  it.each([
    ["root-fifth", "lofi-hiphop", 2, 7],
    ["octave", "lofi-hiphop", 3, 12],
  ] as const)("%s answers each root halfway through the bar", (_, genre, index, interval) => {
    const p = full(12, genre, { bassPatternIndex: index });
    const bass = local(p);
    expect(bass.map((e) => e.step)).toEqual([0, 4, 8, 12, 16, 20, 24, 28]);
    expect(bass.every((e) => e.duration === "2n")).toBe(true);
    roots(p).forEach((w, bar) => {
      expect(midiOf(bass[2 * bar]!.note)).toBe(w);
      expect(midiOf(bass[2 * bar + 1]!.note)).toBe(w + interval);
    });
  });

  it("walking runs eighths to a step below the next root", () => {
    const p = full(13, "jazz-cafe", { bassPatternIndex: 0 });
    const bass = local(p);
    expect(bass).toHaveLength(16);
    expect(bass.every((e) => e.duration === "8n")).toBe(true);
    const w = roots(p);
    w.forEach((root, bar) => {
      expect(midiOf(bass[4 * bar]!.note)).toBe(root);
      expect(midiOf(bass[4 * bar + 2]!.note)).toBe(root + 7);
      expect(midiOf(bass[4 * bar + 3]!.note)).toBe(w[(bar + 1) % 4]! - 1);
    });
  });

  it("syncopated pushes the fifth to the sixth eighth, and sometimes the root again", () => {
    for (const seed of SEEDS.slice(0, 8)) {
      const bass = local(full(seed, "chillhop", { bassPatternIndex: 3 }));
      for (let bar = 0; bar < 4; bar++) {
        const steps = bass.filter((e) => Math.floor(e.step / 8) === bar).map((e) => e.step % 8);
        expect([
          [0, 5],
          [0, 5, 6],
        ]).toContainEqual(steps);
      }
    }
  });
});

describe("drum grooves", () => {
  it("humanises the basic groove within the genre's spread and adds off-beat ghosts", () => {
    for (const seed of SEEDS) {
      const groove = full(seed, "lofi-hiphop", { drumGrooveIndex: 0 }).drumGroove;
      const at = (lane: string, step: number) =>
        groove.filter((h) => h.lane === lane && h.step === step);
      expect(at("kick", 0)).toHaveLength(1);
      // 0.82..0.88 plus the beat-one accent of 0.18, clamped.
      expect(at("kick", 0)[0]!.velocity).toBe(1);
      expect(Math.abs(at("kick", 0)[0]!.microOffset!)).toBeLessThanOrEqual(0.004);
      expect(at("snare", 4)[0]!.microOffset).toBeGreaterThanOrEqual(0.022 - 0.008);
      expect(at("snare", 4)[0]!.microOffset).toBeLessThanOrEqual(0.022 + 0.008);
      for (const ghost of groove.filter((h) => h.lane === "snare" && h.step !== 4)) {
        expect([1, 3, 5, 7]).toContain(ghost.step);
        expect(ghost.velocity).toBeLessThan(0.33);
      }
      expect(groove.map((h) => h.step)).toEqual(groove.map((h) => h.step).sort((x, y) => x - y));
    }
  });

  it("vaporwave drums carry no micro-offsets, no ghost snares and no hat velocity jitter", () => {
    for (const seed of SEEDS) {
      for (const p of [full(seed, "vaporwave"), full(seed, "vaporwave", { drumGrooveIndex: 1 })]) {
        for (const hit of p.drumGroove) expect(Object.is(hit.microOffset, 0)).toBe(true);
      }
      const basic = full(seed, "vaporwave", { drumGrooveIndex: 1 }).drumGroove;
      expect(basic.filter((h) => h.lane === "snare").map((h) => h.step)).toEqual([4]);
      for (const hat of full(seed, "vaporwave").drumGroove.filter((h) => h.lane === "hat")) {
        // 0.22 + 0.12 h + 0.08 · 0.3 off the beat, 0.35 + 0.15 h on it: nothing added.
        const [low, high] = hat.step % 2 ? [0.244, 0.364] : [0.35, 0.5];
        expect(hat.velocity).toBeGreaterThanOrEqual(low);
        expect(hat.velocity).toBeLessThanOrEqual(high);
      }
    }
  });
});

describe("the simple builder", () => {
  it("builds seed 42 from Mulberry32(42): G major, starting on the IV chord", () => {
    // By hand: floor(12 · 0.601) = 7 → G; floor(7 · 0.448) = 3 → degree 4 (C, 4 7 11).
    const p = simple(42);
    expect(p.key).toBe("G major");
    expect(p.chords[0]!.notes).toEqual(["C4", "E4", "G4", "B4"]);
    expect(p.chords[0]!.velocity).toBeCloseTo(0.41748138987459243, 15);
    expect(p.chords[1]!.notes).toEqual(["D4", "C5", "A5", "F#6"]);
    expect(p.chords[2]!.notes).toEqual(["B3", "A4", "F#5", "D6"]);
  });

  it.each(GENRE_IDS)("%s: major key, 8 bars, fixed groove over many seeds", (genre) => {
    for (const seed of SEEDS) expectSimpleShape(simple(seed, genre));
  });
});
