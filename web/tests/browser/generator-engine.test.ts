import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Harness, startHarness } from "./harness";

type Probe = typeof import("./gen-recorder");
type EngineModule = typeof import("../../src/generator/engine");
type GeneratorModule = typeof import("../../src/generator");

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

interface Recording {
  bpm: number;
  contextsDiffer: boolean;
  instrumentInfo: unknown;
  /** Seconds of the engine's context at each detected onset while playing. */
  onsets: number[];
  /** Onsets once the groove was replaced by kicks on beats one and three. */
  replacedOnsets: number[];
  playingPeak: number;
  /** Loudest block from 1.5 s to 3 s after stop. */
  quietPeak: number;
}

/**
 * Plays a seeded simple Pattern whose groove is a kick on every beat, with the keys and the
 * noise mixed out so the kit's samples alone reach a recorder on the engine's output.
 */
function recordEngine(): Promise<Recording> {
  return h.page.evaluate(async () => {
    const { createGeneratorEngine } = await window.load<EngineModule>(
      "/src/generator/engine/index.ts",
    );
    const gen = await window.load<GeneratorModule>("/src/generator/index.ts");
    const probe = await window.load<Probe>("/tests/browser/gen-recorder.ts");
    const bpm = 100;
    const kick = (step: number) => ({
      step,
      lane: "kick" as const,
      duration: "16n" as const,
      velocity: 1,
    });
    const pattern = {
      ...gen.buildPattern({ seed: 42, genre: "lofi-hiphop", bpm, simple: true }),
      drumGroove: [0, 2, 4, 6].map(kick),
    };
    const engine = createGeneratorEngine();
    const context = engine.getAudioContext();
    const other = new AudioContext();
    const contextsDiffer = other !== context;
    await other.close();

    const rec = await probe.attachRecorder(context);
    const { blocks, lastTime } = rec;
    engine.connectOutput(rec.node);
    engine.setEffects({ ...gen.NEUTRAL_SOUND_PARAMS });
    engine.setMixerLevels({ melody: 0, chords: 0, texture: 0 });

    const until = probe.until;

    await engine.start(pattern);
    const from = context.currentTime;
    await until(() => lastTime() > from + 4, "four seconds of playing");
    const playing = blocks.filter(([t]) => t >= from && t <= from + 4);
    const instrumentInfo = engine.getInstrumentInfo();

    // The transport runs on while the drums change to kicks on beats one and three. Seven seconds
    // hold five or six of them, so the 1-in-10 kicks that do not play still leave two or more.
    await engine.replaceDrumSequence([kick(0), kick(4)], 0.2, 1);
    const replaced = context.currentTime + 0.3;
    await until(() => lastTime() > replaced + 7, "seven seconds of the new groove");
    const replacedOnsets = probe.onsetsBetween(blocks, replaced, replaced + 7);

    engine.stop();
    const stoppedAt = context.currentTime;
    // Release tails die within a second and a half; the next one and a half seconds (more than two
    // beats) must then stay below −60 dBFS throughout.
    await until(() => lastTime() > stoppedAt + 3, "three seconds after stop");
    const after = blocks.filter(([t]) => t > stoppedAt + 1.5 && t <= stoppedAt + 3);
    const quietPeak = Math.max(...after.map(([, p]) => p));
    engine.dispose();

    const playingPeak = Math.max(...playing.map(([, p]) => p));
    const onsets = probe.onsetsBetween(blocks, from, from + 4);
    return { bpm, contextsDiffer, instrumentInfo, onsets, replacedOnsets, playingPeak, quietPeak };
  });
}

interface FallbackRun {
  started: boolean;
  kitDrums: string;
  /** Loudest quantum over a second with only the drums mixed in. */
  drumsOnlyPeak: number;
  /** Loudest quantum once the keys are mixed back. */
  keysPeak: number;
}

/**
 * A sample base that holds nothing: the piano recordings and the kit fail to load. The engine must
 * still start, with synthesised keys and silent drums.
 */
function playWithoutSamples(): Promise<FallbackRun> {
  return h.page.evaluate(async () => {
    const { createGeneratorEngine } = await window.load<EngineModule>(
      "/src/generator/engine/index.ts",
    );
    const gen = await window.load<GeneratorModule>("/src/generator/index.ts");
    const probe = await window.load<Probe>("/tests/browser/gen-recorder.ts");
    const engine = createGeneratorEngine({ sampleBase: "/no-such-library/" });
    const context = engine.getAudioContext();
    const rec = await probe.attachRecorder(context);
    engine.connectOutput(rec.node);
    engine.setEffects({ ...gen.NEUTRAL_SOUND_PARAMS });
    engine.setMixerLevels({ melody: 0, chords: 0, texture: 0 });
    const pattern = gen.buildPattern({ seed: 7, genre: "jazz-cafe", bpm: 80, simple: true });
    await engine.start(pattern);
    const from = context.currentTime;
    await probe.until(() => rec.lastTime() > from + 1.5, "drums-only second");
    const drumsOnlyPeak = rec.peakBetween(from + 0.5, from + 1.5);
    const kitDrums = engine.getInstrumentInfo().drums;
    engine.setMixerLevels({ melody: 1, chords: 1 });
    const mixed = context.currentTime;
    await probe.until(() => rec.peakBetween(mixed, rec.lastTime()) > 0.01, "the keys", 20_000);
    const keysPeak = rec.peakBetween(mixed, rec.lastTime());
    engine.dispose();
    return { started: true, kitDrums, drumsOnlyPeak, keysPeak };
  });
}

interface AmbienceRun {
  turnedOn: boolean;
  activeWhileOn: boolean;
  onPeak: number;
  turnedOff: boolean;
  activeAfterOff: boolean;
  offPeak: number;
}

/** A layer from the local library alone on the output: it fades in, and out when toggled again. */
function toggleCafe(): Promise<AmbienceRun> {
  return h.page.evaluate(async () => {
    const { createGeneratorEngine } = await window.load<EngineModule>(
      "/src/generator/engine/index.ts",
    );
    const gen = await window.load<GeneratorModule>("/src/generator/index.ts");
    const probe = await window.load<Probe>("/tests/browser/gen-recorder.ts");
    const engine = createGeneratorEngine();
    const context = engine.getAudioContext();
    const rec = await probe.attachRecorder(context);
    engine.connectOutput(rec.node);
    engine.setEffects({ ...gen.NEUTRAL_SOUND_PARAMS });
    engine.setMixerLevels({ melody: 0, chords: 0, drums: 0, texture: 0 });
    await engine.start(gen.buildPattern({ seed: 3, genre: "coffee-house", bpm: 80, simple: true }));
    const turnedOn = await engine.toggleAmbient("cafe");
    const activeWhileOn = engine.isAmbientActive("cafe");
    const on = context.currentTime;
    await probe.until(() => rec.lastTime() > on + 2.5, "the fade-in");
    const onPeak = rec.peakBetween(on + 1.5, on + 2.5);
    const turnedOff = await engine.toggleAmbient("cafe");
    const activeAfterOff = engine.isAmbientActive("cafe");
    const off = context.currentTime;
    await probe.until(() => rec.lastTime() > off + 3, "the fade-out");
    const offPeak = rec.peakBetween(off + 2, off + 3);
    engine.dispose();
    return { turnedOn, activeWhileOn, onPeak, turnedOff, activeAfterOff, offPeak };
  });
}

describe("generator engine in a browser", () => {
  it("fades an ambience layer in and out on the engine's output", async () => {
    const r = await toggleCafe();
    expect([r.turnedOn, r.activeWhileOn, r.turnedOff, r.activeAfterOff]).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect(r.onPeak).toBeGreaterThan(0.001);
    expect(r.offPeak).toBeLessThan(r.onPeak / 100);
  });

  it("plays synthesised keys and silent drums when the library has no samples", async () => {
    const r = await playWithoutSamples();
    expect(r.started).toBe(true);
    expect(r.kitDrums).toBe("soft-touch");
    expect(r.drumsOnlyPeak).toBeLessThan(0.0005);
    expect(r.keysPeak).toBeGreaterThan(0.01);
  });

  it("plays the kit's kicks on the beat from the local library, and stop silences it", async () => {
    const r = await recordEngine();
    expect(r.contextsDiffer).toBe(true);
    expect(r.instrumentInfo).toEqual({
      palette: "Piano",
      melody: "piano",
      chords: "piano",
      bass: "bass-electric",
      drums: "og-boom-bap",
    });
    expect(r.playingPeak).toBeGreaterThan(0.05);

    // Every kick plays with chance 0.9, so a gap may span two beats; each is a whole number of beats.
    // A real-time recording on a loaded machine may lose one block, so most (not all) must hold;
    // a wrong tempo or a late start moves them all.
    const beat = 60 / r.bpm;
    const offGrid = (seconds: number) => Math.abs(seconds - Math.round(seconds / beat) * beat);
    const mostly = (checks: boolean[]) => checks.filter(Boolean).length / checks.length;
    const gaps = r.onsets.slice(1).map((t, i) => t - (r.onsets[i] as number));
    expect(r.onsets.length).toBeGreaterThanOrEqual(4);
    expect(mostly(gaps.map((gap) => gap > beat / 2 && offGrid(gap) < 0.02))).toBeGreaterThanOrEqual(
      0.75,
    );
    expect(gaps.filter((gap) => Math.round(gap / beat) === 1).length).toBeGreaterThan(0);

    // The new groove keeps the bar grid: its kicks fall on the old beats, two (or four) apart.
    const first = r.onsets[0] as number;
    expect(r.replacedOnsets.length).toBeGreaterThanOrEqual(2);
    expect(mostly(r.replacedOnsets.map((t) => offGrid(t - first) < 0.02))).toBeGreaterThanOrEqual(
      0.75,
    );
    for (const [i, t] of r.replacedOnsets.slice(1).entries()) {
      const gapBeats = Math.round((t - (r.replacedOnsets[i] as number)) / beat);
      expect(gapBeats % 2).toBe(0);
      expect(gapBeats).toBeGreaterThan(0);
    }

    expect(r.quietPeak).toBeLessThan(0.001);
  });
});
