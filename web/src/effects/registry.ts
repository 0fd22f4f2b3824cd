import type { EffectKey } from "../constants/effect-settings";
import { createBitcrusher } from "./bitcrusher";
import { ChorusUnit } from "./chorus";
import { CONVOLVER_MODULE } from "./convolver";
import { createDropout } from "./dropout";
import { HighPassUnit } from "./high-pass";
import { LowPassUnit } from "./low-pass";
import { createPitchWobble } from "./pitch-wobble";
import { ReverbUnit } from "./reverb";
import { createSlowdown } from "./slowdown";
import { createStereoDrift } from "./stereo-drift";
import { TapeSaturationUnit } from "./tape-saturation";
import type { EffectUnit } from "./unit";
import { VinylCrackleUnit } from "./vinyl-crackle";
import { createVocalCut } from "./vocal-cut";
import { WAVESHAPER_MODULE } from "./waveshaper";

export interface UnitOptions {
  /** Where the recorded crackle loop is served; null builds the synthetic texture at once. */
  crackleSamplePath: string | null;
  /** For the live chain: units start out of the path, and it unparks each before linking it. */
  parked?: boolean;
}

interface Declaration {
  /** Shown in the effects panel, and in its "Toggle %s" and "%s intensity" control names. */
  label: string;
  /** The processor module the unit needs registered before it is made. */
  module?: string;
}

/** An effect in series: its place in the live chain and in the cover's offline chain. */
interface ChainEffect extends Declaration {
  create(context: BaseAudioContext, options: UnitOptions): EffectUnit;
  live: number;
  /** "rate": the cover renders it as the source's playback rate, not as a unit. */
  cover: number | "rate";
}

/** A sound of its own that joins after the last effect, so no effect colours it. */
interface TextureEffect extends Declaration {
  create(context: BaseAudioContext, options: UnitOptions): Omit<EffectUnit, "input">;
  live: "texture";
  cover: "parallel";
}

/**
 * Every effect of the settings record, exactly once. Listed in the order the engine applies a
 * record to its units and registers their modules; the chains follow `live` and `cover`.
 */
export const EFFECTS = {
  lowPass: { label: "Low-Pass", create: (c) => new LowPassUnit(c), live: 0, cover: 0 },
  highPass: { label: "High-Pass", create: (c) => new HighPassUnit(c), live: 1, cover: 1 },
  tapeSaturation: {
    label: "Tape Saturation",
    create: (c, options) => new TapeSaturationUnit(c, options.parked),
    live: 3,
    cover: 3,
    module: WAVESHAPER_MODULE,
  },
  reverb: {
    label: "Reverb",
    create: (c, options) => new ReverbUnit(c, undefined, undefined, options.parked),
    live: 5,
    cover: 5,
    module: CONVOLVER_MODULE,
  },
  bitcrusher: {
    label: "Bitcrusher",
    module: "bitcrusher-processor.js",
    create: createBitcrusher,
    live: 4,
    cover: 4,
  },
  chorus: { label: "Chorus", create: (c) => new ChorusUnit(c), live: 6, cover: 6 },
  vinylCrackle: {
    label: "Vinyl Crackle",
    create: (c, options) => new VinylCrackleUnit(c, options.crackleSamplePath),
    live: "texture",
    cover: "parallel",
  },
  pitchWobble: {
    label: "Pitch Wobble",
    module: "pitch-wobble-processor.js",
    create: createPitchWobble,
    live: 7,
    cover: 7,
  },
  stereoDrift: {
    label: "Stereo Drift",
    module: "stereo-drift-processor.js",
    create: createStereoDrift,
    live: 8,
    cover: 8,
  },
  dropout: {
    label: "Dropout",
    module: "dropout-processor.js",
    create: createDropout,
    live: 9,
    cover: 9,
  },
  vocalCut: {
    label: "Vocal Cut",
    module: "vocal-cut-processor.js",
    create: createVocalCut,
    live: 2,
    cover: 2,
  },
  slowdown: {
    label: "Slowdown",
    module: "slowdown-processor.js",
    create: createSlowdown,
    live: 10,
    cover: "rate",
  },
} satisfies { [K in EffectKey]: ChainEffect | TextureEffect };

type Effects = typeof EFFECTS;

/** The units an engine or a render holds, each of its declared type. */
export type EffectUnits = { [K in EffectKey]: ReturnType<Effects[K]["create"]> };

export type ChainKey = { [K in EffectKey]: Effects[K] extends ChainEffect ? K : never }[EffectKey];
export type TextureKey = Exclude<EffectKey, ChainKey>;

const keys = Object.keys(EFFECTS) as EffectKey[];

function byPlace<K extends EffectKey>(place: (key: EffectKey) => number | string): K[] {
  const placed = keys.filter((key) => typeof place(key) === "number") as K[];
  return placed.sort((a, b) => (place(a) as number) - (place(b) as number));
}

export const APPLY_ORDER: readonly EffectKey[] = keys;

export const LIVE_CHAIN: readonly ChainKey[] = byPlace<ChainKey>((key) => EFFECTS[key].live);

export const LIVE_TEXTURES: readonly TextureKey[] = keys.filter(
  (key) => EFFECTS[key].live === "texture",
) as TextureKey[];

export const COVER_CHAIN: readonly ChainKey[] = byPlace<ChainKey>((key) => EFFECTS[key].cover);

export const EFFECT_MODULES: readonly string[] = keys.flatMap((key) => {
  const declaration: Declaration = EFFECTS[key];
  return declaration.module ? [declaration.module] : [];
});

export function createEffectUnits(context: BaseAudioContext, options: UnitOptions): EffectUnits {
  const units: Partial<Record<EffectKey, unknown>> = {};
  for (const key of keys) units[key] = EFFECTS[key].create(context, options);
  return units as EffectUnits;
}
