import { type EffectSettings, normalize } from "../constants/effect-settings";
import { getBuiltInPreset } from "../constants/presets";
import { defineItem } from "../storage";
import type { GenerationOptions, GenreId } from "./pattern-types";
import { resolveBpm } from "./resolve-generation";
import {
  DEFAULT_SOUND_PARAMS,
  type MixerLevels,
  normalizeMixerLevels,
  type SoundParams,
  settingsToSoundParams,
  soundParamsToSettings,
} from "./sound-params";
import { DEFAULT_TEMPLATE_ID, resolveTemplate } from "./templates";

/** The generator view's settings, kept between runs. */
export interface GenState {
  templateId: string;
  seed: number;
  genre: GenreId;
  bpm: number;
  streamMode: boolean;
  lockDrumKit: boolean;
  lockKeyTone: boolean;
  /** A preset id, or "custom" after a manual change. */
  effectsPresetId: string;
  effectSettings: EffectSettings;
  effectsPowerOn: boolean;
  /** Derived from the settings and the power flag. */
  effects: SoundParams;
  mixerLevels: MixerLevels;
  generationOptions: GenerationOptions;
}

export const CUSTOM_PRESET_ID = "custom";

/** Drawn once when the front end loads: the first seed a new user hears. */
const LOAD_SEED = Math.floor(100000 * Math.random());

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

const OPTION_NUMBERS = [
  "drumKitOffset",
  "keyToneOffset",
  "bassToneOffset",
  "chordIndex",
  "melodyIndex",
  "drumGrooveIndex",
  "bassPatternIndex",
] as const;

/** The known options with whole-number values (and a text kit id); anything else is dropped. */
export function normalizeGenerationOptions(value: unknown): GenerationOptions {
  const out: GenerationOptions = {};
  if (!isObject(value)) return out;
  for (const key of OPTION_NUMBERS) {
    const given = value[key];
    if (isNumber(given)) out[key] = Math.trunc(given);
  }
  if (typeof value.drumKitId === "string") out.drumKitId = value.drumKitId;
  return out;
}

export function defaultGenState(seed: number = LOAD_SEED): GenState {
  const template = resolveTemplate(DEFAULT_TEMPLATE_ID, "chillhop");
  const effectSettings = normalize(getBuiltInPreset("rainy-cafe")?.settings);
  return {
    templateId: template.id,
    seed,
    genre: template.baseGenre,
    bpm: resolveBpm(template.generation.bpmRange, seed),
    streamMode: false,
    lockDrumKit: false,
    lockKeyTone: false,
    effectsPresetId: "rainy-cafe",
    effectSettings,
    effectsPowerOn: true,
    effects: settingsToSoundParams(effectSettings, true),
    mixerLevels: normalizeMixerLevels(null),
    generationOptions: {},
  };
}

/** Completes and repairs a stored state; the template must be a built-in one. */
export function normalizeGenState(value: unknown, fallbackSeed: number = LOAD_SEED): GenState {
  const v = isObject(value) ? value : {};
  const template = resolveTemplate(v.templateId, v.genre);
  const seed = isNumber(v.seed) ? Math.trunc(v.seed) : fallbackSeed;
  const effectSettings = isObject(v.effectSettings)
    ? normalize(v.effectSettings)
    : soundParamsToSettings(isObject(v.effects) ? v.effects : DEFAULT_SOUND_PARAMS);
  const effectsPowerOn = v.effectsPowerOn !== false;
  return {
    templateId: template.id,
    seed,
    genre: template.baseGenre,
    bpm: isNumber(v.bpm) && v.bpm > 0 ? v.bpm : resolveBpm(template.generation.bpmRange, seed),
    streamMode: v.streamMode === true,
    lockDrumKit: v.lockDrumKit === true,
    lockKeyTone: v.lockKeyTone === true,
    effectsPresetId: typeof v.effectsPresetId === "string" ? v.effectsPresetId : CUSTOM_PRESET_ID,
    effectSettings,
    effectsPowerOn,
    effects: settingsToSoundParams(effectSettings, effectsPowerOn),
    mixerLevels: normalizeMixerLevels(v.mixerLevels),
    generationOptions: normalizeGenerationOptions(v.generationOptions),
  };
}

// Defined on use, not at load, so this module may be imported before storage is installed.
const stateItem = () => defineItem<unknown>("local:genState", { fallback: null });

export async function loadGenState(): Promise<GenState> {
  const stored = await stateItem().getValue();
  return stored === null ? defaultGenState() : normalizeGenState(stored);
}

/** Stores the state with its settings normalised and `effects` recomputed from them. */
export async function saveGenState(state: GenState): Promise<GenState> {
  const effectSettings = normalize(state.effectSettings);
  const saved: GenState = {
    ...state,
    effectSettings,
    effects: settingsToSoundParams(effectSettings, state.effectsPowerOn),
  };
  await stateItem().setValue(saved);
  return saved;
}
