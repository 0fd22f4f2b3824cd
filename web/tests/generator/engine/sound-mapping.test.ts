import { describe, expect, it } from "vitest";
import {
  crushBits,
  effectTargets,
  mixerTargets,
  saturationTargets,
} from "../../../src/generator/engine/sound-mapping";
import { DEFAULT_MIXER_LEVELS, NEUTRAL_SOUND_PARAMS } from "../../../src/generator/sound-params";

describe("sound parameters onto the graph", () => {
  it.each([
    { filterCutoff: 0, hz: 200 },
    { filterCutoff: 0.5, hz: 2600 },
    { filterCutoff: 1, hz: 5000 },
  ])("filterCutoff $filterCutoff puts the master low-pass at $hz Hz", ({ filterCutoff, hz }) => {
    expect(effectTargets({ ...NEUTRAL_SOUND_PARAMS, filterCutoff }).masterLowPassHz).toBe(hz);
  });

  it.each([
    { crush: 0, bits: 16, wet: 0, dry: 1 },
    { crush: 0.5, bits: 10, wet: 0.5, dry: 0.5 },
    { crush: 1, bits: 3, wet: 1, dry: 0 },
  ])("crush $crush is a $bits-bit curve at wet $wet", ({ crush, bits, wet, dry }) => {
    const t = effectTargets({ ...NEUTRAL_SOUND_PARAMS, crush });
    expect([t.crushBits, t.crushWet, t.crushDry]).toEqual([bits, wet, dry]);
  });

  it("never crushes below three bits", () => {
    expect(crushBits(1.5)).toBe(3);
  });

  it("splits the reverb between chords, melody and drums and scales vinyl and hiss", () => {
    const t = effectTargets({
      filterCutoff: 1,
      reverb: 1,
      vinyl: 1,
      wobble: 0.4,
      crush: 0,
      hiss: 1,
    });
    expect(t).toMatchObject({
      chordReverbWet: 0.55,
      melodyReverbWet: 0.3,
      drumReverbWet: 0.18,
      vinylGain: 0.15,
      wobbleDepth: 0.4,
      noiseGain: 0.08,
    });
  });
});

describe("mixer levels onto the graph", () => {
  it.each([
    { bass: 0, hz: 20 },
    { bass: 0.01, hz: 20 },
    { bass: 0.011, hz: 120 },
    { bass: 0.65, hz: 120 },
  ])("bass at $bass sets the keys' high-passes to $hz Hz", ({ bass, hz }) => {
    const merged = { ...DEFAULT_MIXER_LEVELS, bass };
    expect(mixerTargets(merged, { bass }).keysHighPassHz).toBe(hz);
  });

  it.each([
    { given: { keys: 0.5 }, melody: 0.425, chords: 0.375 },
    { given: { keys: 0.5, melody: 0.2 }, melody: 0.17, chords: 0.375 },
    { given: { chords: 0.4 }, melody: 0.85 * 0.85, chords: 0.3 },
  ])("$given gives melody $melody and chords $chords", ({ given, melody, chords }) => {
    const merged = { ...DEFAULT_MIXER_LEVELS, ...given };
    const t = mixerTargets(merged, given);
    expect(t.melodyGain).toBeCloseTo(melody, 10);
    expect(t.chordGain).toBeCloseTo(chords, 10);
  });

  it("scales bass, drums and texture by their bases", () => {
    const t = mixerTargets({ ...DEFAULT_MIXER_LEVELS, bass: 1, drums: 0.5, texture: 1 }, {});
    expect([t.bassGain, t.drumBus, t.noiseGain]).toEqual([0.7, 0.5, 0.015]);
  });
});

describe("tape saturation", () => {
  it.each([
    { amount: 0, wet: 0, dry: 1 },
    { amount: 0.4, wet: 0.4, dry: 0.88 },
    { amount: 2, wet: 1, dry: 0.7 },
    { amount: -1, wet: 0, dry: 1 },
    { amount: Number.NaN, wet: 0, dry: 1 },
  ])("amount $amount is wet $wet and dry $dry", ({ amount, wet, dry }) => {
    const t = saturationTargets(amount);
    expect(t.wet).toBeCloseTo(wet, 10);
    expect(t.dry).toBeCloseTo(dry, 10);
  });
});
