import { applyOverrides } from "../presets/manifest-overrides";
import { isGenreId } from "./pattern-types";
import {
  BUILT_IN_FEATURED_TEMPLATE_IDS,
  BUILT_IN_TEMPLATES,
  copyTemplate,
  type GenerationTemplate,
  type TemplateGeneration,
  type TemplateSound,
} from "./templates";

export interface TemplateOverride {
  id: string;
  disabled?: boolean;
  name?: string;
  description?: string;
  featured?: boolean;
  baseGenre?: GenerationTemplate["baseGenre"];
  generation?: Partial<TemplateGeneration>;
  sound?: Partial<TemplateSound>;
}

export interface TemplateManifest {
  version: number;
  updatedAt?: string;
  featuredTemplateIds?: string[];
  additions: GenerationTemplate[];
  overrides: TemplateOverride[];
}

/** What the view shows: the merged list and the featured ids present in it. */
export interface TemplateList {
  templates: GenerationTemplate[];
  featuredTemplateIds: string[];
}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";
const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

const texts = (value: unknown): string[] | undefined =>
  Array.isArray(value) ? value.filter(isText) : undefined;
const numbers = (value: unknown): number[] | undefined =>
  Array.isArray(value) ? value.filter(isNumber) : undefined;

const TEXT_LISTS = ["keyToneIds", "bassToneIds", "drumKitIds"] as const;
const INDEX_LISTS = [
  "chordIndices",
  "melodyIndices",
  "drumGrooveIndices",
  "bassPatternIndices",
] as const;

/** The known fields of a `generation` object, each of the right type; others are dropped. */
function generationFields(value: Json): Partial<TemplateGeneration> {
  const out: Partial<TemplateGeneration> = {};
  const range = numbers(value.bpmRange);
  if (range && range.length >= 2) out.bpmRange = [range[0] as number, range[1] as number];
  for (const key of TEXT_LISTS) {
    const list = texts(value[key]);
    if (list) out[key] = list;
  }
  for (const key of INDEX_LISTS) {
    const list = numbers(value[key]);
    if (list) out[key] = list;
  }
  return out;
}

function soundFields(value: Json): Partial<TemplateSound> {
  const out: Partial<TemplateSound> = {};
  if (isText(value.effectPresetId)) out.effectPresetId = value.effectPresetId;
  const ambience = texts(value.ambientIds);
  if (ambience) out.ambientIds = ambience;
  return out;
}

function normalizeAddition(value: unknown): GenerationTemplate | null {
  if (!isObject(value)) return null;
  const { id, name, description, baseGenre, generation, sound } = value;
  if (!isText(id) || !isText(name) || !isText(description) || !isGenreId(baseGenre)) return null;
  if (!isObject(generation) || !Array.isArray(generation.bpmRange)) return null;
  if (!isObject(sound) || !isText(sound.effectPresetId)) return null;
  const fields = generationFields(generation);
  return {
    id,
    name,
    description,
    featured: value.featured === true,
    baseGenre,
    // A range that is not two numbers still shows; resolution uses the built-ins only.
    generation: { ...fields, bpmRange: fields.bpmRange ?? [75, 75] },
    sound: { effectPresetId: sound.effectPresetId, ...soundFields(sound) },
  };
}

function normalizeOverride(value: unknown): TemplateOverride | null {
  if (!isObject(value) || !isText(value.id)) return null;
  const override: TemplateOverride = { id: value.id };
  if (value.disabled === true) override.disabled = true;
  if (isText(value.name)) override.name = value.name;
  if (isText(value.description)) override.description = value.description;
  if (typeof value.featured === "boolean") override.featured = value.featured;
  // Only a genre the generator knows: another would leave a selection without tables.
  if (isGenreId(value.baseGenre)) override.baseGenre = value.baseGenre;
  if (isObject(value.generation)) override.generation = generationFields(value.generation);
  if (isObject(value.sound)) override.sound = soundFields(value.sound);
  return override;
}

function keepValid<T>(list: unknown, normalizeOne: (value: unknown) => T | null): T[] {
  if (!Array.isArray(list)) return [];
  return list.map(normalizeOne).filter((v): v is T => v !== null);
}

/** Any parsed JSON in; the manifest reduced to its valid parts, or null without a numeric version. */
export function normalizeTemplateManifest(value: unknown): TemplateManifest | null {
  if (!isObject(value) || !isNumber(value.version)) return null;
  const manifest: TemplateManifest = {
    version: value.version,
    additions: keepValid(value.additions, normalizeAddition),
    overrides: keepValid(value.overrides, normalizeOverride),
  };
  if (isText(value.updatedAt)) manifest.updatedAt = value.updatedAt;
  const featured = texts(value.featuredTemplateIds);
  if (featured) manifest.featuredTemplateIds = featured;
  return manifest;
}

/** The built-in templates amended by a normalised manifest (or none). */
export function mergeTemplates(manifest: TemplateManifest | null): TemplateList {
  const byId = new Map<string, GenerationTemplate>();
  for (const template of BUILT_IN_TEMPLATES) byId.set(template.id, copyTemplate(template));
  // Map.set on an existing key keeps its place: an addition replaces in place.
  for (const addition of manifest?.additions ?? []) byId.set(addition.id, copyTemplate(addition));
  applyOverrides(byId, manifest?.overrides ?? [], (current, override) => ({
    ...current,
    name: override.name || current.name,
    description: override.description || current.description,
    featured: override.featured ?? current.featured,
    baseGenre: override.baseGenre ?? current.baseGenre,
    generation: { ...current.generation, ...override.generation },
    sound: { ...current.sound, ...override.sound },
  }));
  const wanted = manifest?.featuredTemplateIds ?? BUILT_IN_FEATURED_TEMPLATE_IDS;
  return {
    templates: [...byId.values()],
    featuredTemplateIds: [...new Set(wanted)].filter((id) => byId.has(id)),
  };
}
