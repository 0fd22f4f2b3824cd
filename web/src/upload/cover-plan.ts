import { type EffectSettings, normalize } from "../constants/effect-settings";
import { getBuiltInPreset } from "../constants/presets";
import type { CoverStyle } from "./upload-types";

export const COVER_PRESET_ID = "lofi-cover";
export const COVER_PRESET_MISSING = "lofi-cover preset missing from BUILT_IN_PRESETS";

/** Slowdown as a speed: 1 − intensity ÷ 100 × 0.5 when enabled (1 down to 0.5), else 1. */
export function slowdownRate(settings: EffectSettings): number {
  const { enabled, intensity } = settings.slowdown;
  if (!enabled) return 1;
  const t = Math.min(100, Math.max(0, Number.isFinite(intensity) ? intensity : 0));
  return 1 - (t / 100) * 0.5;
}

/** Frames an output of `frames` source frames needs when it plays `rate` times as fast. */
export const scaledLength = (frames: number, rate: number): number => Math.ceil(frames / rate);

export interface CoverPlan {
  /** The settings the offline chain renders with. */
  settings: EffectSettings;
  /** A pitch-preserving time-stretch of the source first, at this tempo; null for none. */
  stretchTempo: number | null;
}

/** Classic renders the preset as it is; time-stretch moves its slowdown into a stretch first. */
export function coverPlan(style: CoverStyle): CoverPlan {
  const preset = getBuiltInPreset(COVER_PRESET_ID);
  if (!preset) throw new Error(COVER_PRESET_MISSING);
  return stylePlan(preset.settings, style);
}

/** The plan for any settings in a style; without slowdown both styles render alike. */
export function stylePlan(input: EffectSettings, style: CoverStyle): CoverPlan {
  const settings = normalize(input);
  if (style === "classic" || !settings.slowdown.enabled) return { settings, stretchTempo: null };
  const tempo = slowdownRate(settings);
  return {
    settings: { ...settings, slowdown: { ...settings.slowdown, enabled: false } },
    stretchTempo: tempo,
  };
}
