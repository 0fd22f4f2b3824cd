import { afterEach, describe, expect, it, vi } from "vitest";
import { buildPattern } from "../../../src/generator/build-pattern";
import { MusicModels } from "../../../src/generator/models/music-models";
import { type FakeLibraryPlan, fakeLibrary } from "./fake-library";

const BASE = "https://checkpoints.example";
const pattern = buildPattern({ seed: 5, genre: "chillhop", bpm: 80, simple: false });

const KNOWN_MELODY = {
  notes: [
    { pitch: 69, quantizedStartStep: 0, quantizedEndStep: 4, velocity: 100 },
    { pitch: 72, quantizedStartStep: 4, quantizedEndStep: 20, velocity: 90 },
  ],
};

function models(plan: FakeLibraryPlan, checkpointBase = BASE) {
  const fake = fakeLibrary(plan);
  const m = new MusicModels({
    library: fake.library,
    checkpointBase,
    loadLimitMs: 1000,
    generateLimitMs: 1000,
    random: () => 0,
  });
  return { m, ...fake };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the music models", () => {
  it("a loaded melody model's notes come back as the melody, asked with the Part's request", async () => {
    const { m, asked } = models({ melody: KNOWN_MELODY });
    expect(await m.loadMelodyModel()).toBe(true);
    expect(m.isMelodyModelReady()).toBe(true);
    const melody = await m.generateModelMelody(pattern.chords, 16);
    expect(melody).toEqual([
      { step: 0, note: "A4", duration: "4n", velocity: 100 / 127 },
      { step: 2, note: "C5", duration: "1m", velocity: 90 / 127 },
    ]);
    const [primer, steps, temperature, symbols] = asked.continueSequence[0] as [
      { notes: unknown[] },
      number,
      number,
      string[],
    ];
    expect(primer.notes).toHaveLength(4);
    expect([steps, temperature, symbols.length]).toEqual([240, 0.5, 16]);
    expect(asked.urls).toEqual([`${BASE}/music_rnn/chord_pitches_improv`]);
  });

  it("a loaded drum model's two bars are tiled over the bars asked for", async () => {
    const two = {
      notes: [
        { pitch: 36, quantizedStartStep: 0, quantizedEndStep: 2 },
        { pitch: 38, quantizedStartStep: 24 },
      ],
    };
    const { m, asked } = models({ drums: [two] });
    expect(await m.loadDrumModel()).toBe(true);
    const hits = await m.generateModelDrums(4);
    expect(hits?.map((h) => [h.step, h.lane])).toEqual([
      [0, "kick"],
      [12, "snare"],
      [16, "kick"],
      [28, "snare"],
    ]);
    expect(asked.sample).toEqual([[1, 0.5]]);
  });

  it.each<[string, FakeLibraryPlan]>([
    ["an empty melody", { melody: { notes: [] } }],
    ["a melody of unplayable pitches", { melody: { notes: [{ pitch: 200 }] } }],
    ["a failed melody", { melody: "throw" }],
  ])("%s gives nothing, so the Pattern's melody stays", async (_name, plan) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { m } = models(plan);
    await m.loadMelodyModel();
    expect(await m.generateModelMelody(pattern.chords, 16)).toBeUndefined();
  });

  it.each<[string, FakeLibraryPlan]>([
    ["no sample", { drums: [] }],
    ["only cymbals", { drums: [{ notes: [{ pitch: 49 }, { pitch: 51 }] }] }],
    ["a failed sample", { drums: "throw" }],
  ])("%s gives no drums, so the groove stays", async (_name, plan) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { m } = models(plan);
    await m.loadDrumModel();
    expect(await m.generateModelDrums(2)).toBeUndefined();
  });

  it("a load that throws is logged, final for the run, and keeps the Pattern's material", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { m, asked } = models({ load: "throw", melody: KNOWN_MELODY });
    expect(await m.loadMelodyModel()).toBe(false);
    expect(await m.loadMelodyModel()).toBe(false);
    expect(asked.urls).toHaveLength(1);
    expect(m.isMelodyModelReady()).toBe(false);
    expect(await m.generateModelMelody(pattern.chords, 16)).toBeUndefined();
    expect(asked.continueSequence).toHaveLength(0);
    expect(errors).toHaveBeenCalledWith("Failed to load ImprovRNN model:", expect.any(Error));
  });

  it("a load that hangs past its limit fails, and a request meanwhile returns nothing at once", async () => {
    vi.useFakeTimers();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { m } = models({ load: "hang", drums: [{ notes: [{ pitch: 36 }] }] });
    const loading = m.loadDrumModel();
    expect(await m.generateModelDrums(2)).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1000);
    expect(await loading).toBe(false);
    expect(m.isDrumModelReady()).toBe(false);
    expect(errors).toHaveBeenCalledWith("Failed to load drum generation model:", expect.any(Error));
  });

  it("a generation that hangs past its limit gives nothing", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { m } = models({ melody: "hang" });
    await m.loadMelodyModel();
    const answer = m.generateModelMelody(pattern.chords, 16);
    await vi.advanceTimersByTimeAsync(1000);
    expect(await answer).toBeUndefined();
  });

  it("without a checkpoint address no model is fetched", async () => {
    const { m, asked } = models({ melody: KNOWN_MELODY }, "");
    expect(await m.loadMelodyModel()).toBe(false);
    expect(await m.loadDrumModel()).toBe(false);
    expect(asked.urls).toEqual([]);
  });

  it("the engine's view takes chord roots as texts and answers empty lists for nothing", async () => {
    const { m, asked } = models({ melody: KNOWN_MELODY, drums: [] });
    const engine = m.forEngine();
    await engine.load();
    expect([engine.melodyReady(), engine.drumsReady()]).toEqual([true, true]);
    expect(await engine.continueMelody(["A2", "F2"], 4)).toHaveLength(2);
    const [primer, steps, , symbols] = asked.continueSequence[0] as [
      { notes: { pitch: number }[] },
      number,
      number,
      string[],
    ];
    expect(primer.notes[0]?.pitch).toBe(57);
    expect([steps, symbols]).toEqual([48, ["A", "F", "A", "F"]]);
    expect(await engine.sampleDrums(2)).toEqual([]);
  });
});
