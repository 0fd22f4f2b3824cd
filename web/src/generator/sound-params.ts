import { type EffectKey, type EffectSettings, normalize } from "../constants/effect-settings";
import { clamp } from "./music-time";

/** The generator's own tone controls, each 0..1. */
export interface SoundParams {
  filterCutoff: number;
  reverb: number;
  vinyl: number;
  wobble: number;
  crush: number;
  hiss: number;
}

export const SOUND_PARAM_KEYS: readonly (keyof SoundParams)[] = [
  "filterCutoff",
  "reverb",
  "vinyl",
  "wobble",
  "crush",
  "hiss",
];

/** What the engine starts with. */
export const DEFAULT_SOUND_PARAMS: Readonly<SoundParams> = {
  filterCutoff: 0.2,
  reverb: 0.05,
  vinyl: 0.15,
  wobble: 0.1,
  crush: 0,
  hiss: 0.35,
};

/** While the player's chain does the processing: the engine adds no colour of its own. */
export const NEUTRAL_SOUND_PARAMS: Readonly<SoundParams> = {
  filterCutoff: 1,
  reverb: 0,
  vinyl: 0,
  wobble: 0,
  crush: 0,
  hiss: 0,
};

/** Levels of the generator's mixer, each 0..1. */
export interface MixerLevels {
  keys: number;
  melody: number;
  chords: number;
  bass: number;
  drums: number;
  texture: number;
}

export const DEFAULT_MIXER_LEVELS: Readonly<MixerLevels> = {
  keys: 0.92,
  melody: 0.85,
  chords: 0.75,
  bass: 0.65,
  drums: 1,
  texture: 0.72,
};

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

/** A record of 0..1 levels over defaults: numbers are clamped, anything else is the default. */
function overlay<T extends object>(defaults: Readonly<T>, value: unknown): T {
  const out = { ...defaults } as Record<string, number>;
  if (typeof value === "object" && value !== null) {
    for (const key of Object.keys(out)) {
      const given = (value as Record<string, unknown>)[key];
      if (isNumber(given)) out[key] = clamp(given, 0, 1);
    }
  }
  return out as T;
}

export const normalizeSoundParams = (
  value: unknown,
  defaults: Readonly<SoundParams> = DEFAULT_SOUND_PARAMS,
): SoundParams => overlay(defaults, value);

export const normalizeMixerLevels = (value: unknown): MixerLevels =>
  overlay(DEFAULT_MIXER_LEVELS, value);

/** The chain's settings told as the generator's own controls (power off: neutral). */
export function settingsToSoundParams(settings: unknown, powerOn: boolean): SoundParams {
  if (!powerOn) return { ...NEUTRAL_SOUND_PARAMS };
  const s = normalize(settings);
  const x = (key: EffectKey): number => (s[key].enabled ? s[key].intensity / 100 : 0);
  const unit = (value: number) => clamp(value, 0, 1);
  return {
    filterCutoff: unit(1 - 0.85 * x("lowPass") - 0.18 * x("slowdown") + 0.08 * x("highPass")),
    reverb: unit(0.82 * x("reverb") + 0.12 * x("chorus")),
    vinyl: unit(0.85 * x("vinylCrackle") + 0.12 * x("tapeSaturation")),
    wobble: unit(
      0.72 * x("pitchWobble") + 0.24 * x("chorus") + 0.22 * x("stereoDrift") + 0.18 * x("slowdown"),
    ),
    crush: unit(0.8 * x("bitcrusher") + 0.22 * x("dropout") + 0.08 * x("tapeSaturation")),
    hiss: unit(
      0.42 * x("tapeSaturation") +
        0.2 * x("vinylCrackle") +
        0.18 * x("dropout") +
        0.08 * x("slowdown"),
    ),
  };
}

/** The generator's controls told as chain settings; entries they do not reach keep defaults. */
export function soundParamsToSettings(params: unknown): EffectSettings {
  const p = normalizeSoundParams(params);
  const percent = (v: number) => Math.round(clamp(v, 0, 1) * 100);
  const on = (intensity: number) => ({ enabled: intensity > 0, intensity });
  const hiss = percent(p.hiss);
  return normalize({
    lowPass: on(percent(1 - p.filterCutoff)),
    tapeSaturation: { enabled: hiss > 0, intensity: Math.max(0, hiss - 10) },
    reverb: on(percent(p.reverb)),
    bitcrusher: on(percent(p.crush)),
    vinylCrackle: on(percent(p.vinyl)),
    pitchWobble: on(percent(p.wobble)),
  });
}
