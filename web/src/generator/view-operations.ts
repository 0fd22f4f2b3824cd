import { defaultEffectSettings, normalize } from "../constants/effect-settings";
import { getBuiltInPreset } from "../constants/presets";
import type { GenState } from "./gen-state";
import type { GenerationOptions } from "./pattern-types";
import { type ResolvedGeneration, resolveGeneration } from "./resolve-generation";
import { settingsToSoundParams } from "./sound-params";
import type { GenerationTemplate } from "./templates";

export const MAX_SEED_HISTORY = 50;
export const MAX_TEMPLATE_SHORTLIST = 10;

/** The template's resolution of a seed over the state's own options. */
export const resolveForSeed = (state: GenState, seed: number): ResolvedGeneration =>
  resolveGeneration(state.templateId, seed, state.generationOptions, state.genre);

/**
 * Options for regenerating: a lock keeps its stored choice; without it the kit and key tone go
 * back to the seed's own (offset 0, no kit id), overriding what the template would choose.
 */
export function regenerateOptions(state: GenState): GenerationOptions {
  const options: GenerationOptions = { ...state.generationOptions };
  delete options.drumKitId;
  const stored = state.generationOptions;
  options.drumKitOffset = state.lockDrumKit ? (stored.drumKitOffset ?? 0) : 0;
  if (state.lockDrumKit && stored.drumKitId !== undefined) options.drumKitId = stored.drumKitId;
  options.keyToneOffset = state.lockKeyTone ? (stored.keyToneOffset ?? 0) : 0;
  return options;
}

/** The seed left behind when moving on; 0 is not remembered, the oldest beyond fifty drops. */
export function pushSeedHistory(history: readonly number[], seed: number): number[] {
  if (seed === 0) return [...history];
  return [...history, seed].slice(-MAX_SEED_HISTORY);
}

/** Up to ten templates without repeats: current, favourites, featured, then the rest in order. */
export function templateShortlist(
  templates: readonly GenerationTemplate[],
  currentId: string,
  favoriteIds: readonly string[],
  featuredIds: readonly string[],
): GenerationTemplate[] {
  const byId = new Map(templates.map((t) => [t.id, t]));
  const ids = [currentId, ...favoriteIds, ...featuredIds, ...templates.map((t) => t.id)];
  const out: GenerationTemplate[] = [];
  for (const id of new Set(ids)) {
    const template = byId.get(id);
    if (template) out.push(template);
    if (out.length === MAX_TEMPLATE_SHORTLIST) break;
  }
  return out;
}

/** The state after choosing a template: its genre, tempo, effect preset; options cleared. */
export function chooseTemplate(state: GenState, template: GenerationTemplate): GenState {
  const preset = getBuiltInPreset(template.sound.effectPresetId);
  const effectSettings = preset ? normalize(preset.settings) : defaultEffectSettings();
  return {
    ...state,
    templateId: template.id,
    genre: template.baseGenre,
    bpm: resolveGeneration(template.id, state.seed, {}, template.baseGenre).bpm,
    effectsPresetId: template.sound.effectPresetId,
    effectSettings,
    effectsPowerOn: true,
    effects: settingsToSoundParams(effectSettings, true),
    generationOptions: {},
  };
}
