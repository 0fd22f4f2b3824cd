import type { MixerLevels, SoundParams } from "../sound-params";

/** Ramp of sound-parameter changes, seconds. */
export const EFFECT_RAMP = 0.15;
/** Ramp of mixer-level changes, seconds. */
export const MIXER_RAMP = 0.2;

/** Fixed base gains the mixer levels scale. */
export const MELODY_BASE_GAIN = 0.85;
export const CHORD_BASE_GAIN = 0.75;
export const BASS_BASE_GAIN = 0.7;
export const NOISE_TEXTURE_GAIN = 0.015;

export interface EffectTargets {
  masterLowPassHz: number;
  chordReverbWet: number;
  melodyReverbWet: number;
  drumReverbWet: number;
  vinylGain: number;
  wobbleDepth: number;
  crushWet: number;
  crushDry: number;
  crushBits: number;
  noiseGain: number;
}

/** Bits of the bitcrusher curve: 16 when clean down to 3 when fully crushed. */
export const crushBits = (crush: number): number => Math.max(3, Math.round(16 - 13 * crush));

export function effectTargets(p: SoundParams): EffectTargets {
  return {
    masterLowPassHz: 200 + 4800 * p.filterCutoff,
    chordReverbWet: 0.55 * p.reverb,
    melodyReverbWet: 0.3 * p.reverb,
    drumReverbWet: 0.18 * p.reverb,
    vinylGain: 0.15 * p.vinyl,
    wobbleDepth: p.wobble,
    crushWet: p.crush,
    crushDry: 1 - p.crush,
    crushBits: crushBits(p.crush),
    noiseGain: 0.08 * p.hiss,
  };
}

export interface MixerTargets {
  melodyGain: number;
  chordGain: number;
  bassGain: number;
  drumBus: number;
  noiseGain: number;
  /** Keys step aside for the bass. */
  keysHighPassHz: number;
}

/**
 * `merged` is the level set after the change; `given` is what the call named. The keys level
 * stands in for melody or chords only when the call did not name those.
 */
export function mixerTargets(merged: MixerLevels, given: Partial<MixerLevels>): MixerTargets {
  const keysFor = (own: number | undefined, current: number) => own ?? given.keys ?? current;
  return {
    melodyGain: MELODY_BASE_GAIN * keysFor(given.melody, merged.melody),
    chordGain: CHORD_BASE_GAIN * keysFor(given.chords, merged.chords),
    bassGain: BASS_BASE_GAIN * merged.bass,
    drumBus: merged.drums,
    noiseGain: NOISE_TEXTURE_GAIN * merged.texture,
    keysHighPassHz: merged.bass > 0.01 ? 120 : 20,
  };
}

export interface SaturationTargets {
  wet: number;
  dry: number;
}

export function saturationTargets(amount: number): SaturationTargets {
  const a = Math.min(1, Math.max(0, Number.isFinite(amount) ? amount : 0));
  return { wet: a, dry: 1 - 0.3 * a };
}
