import { type EffectSettings, normalize, type TimeSlot } from "../constants/effect-settings";
import { BUILT_IN_PRESET_PACKS } from "../constants/preset-packs";
import {
  BUILT_IN_FEATURED_PRESET_IDS,
  BUILT_IN_PRESET_SECTIONS,
  BUILT_IN_PRESETS,
  BUILT_IN_TIME_SUGGESTIONS,
  type Preset,
  type PresetSectionDefinition,
} from "../constants/presets";
import { applyOverrides } from "./manifest-overrides";

export interface PresetOverride {
  id: string;
  disabled?: boolean;
  name?: string;
  description?: string;
  /** Entries to shallow-merge over the current ones, e.g. `{ reverb: { intensity: 40 } }`. */
  settings?: Record<string, unknown>;
}

export interface PresetManifest {
  version: number;
  updatedAt?: string;
  featuredPresetIds?: string[];
  additions: Preset[];
  overrides: PresetOverride[];
  sections?: PresetSectionDefinition[];
  timeSuggestions?: Partial<Record<TimeSlot, string>>;
}

export interface PresetSection {
  id: string;
  title: string;
  presets: Preset[];
}

export interface PresetLibrary {
  presets: Preset[];
  sections: PresetSection[];
  featuredPresetIds: string[];
  timeSuggestions: Record<TimeSlot, string>;
}

export interface PresetPack {
  id: string;
  name: string;
  description: string;
  featured: boolean;
  presets: Preset[];
}

export interface PresetPackManifest {
  version: number;
  updatedAt?: string;
  packs: PresetPack[];
}

const TIME_SLOTS: readonly TimeSlot[] = ["morning", "afternoon", "evening", "late-night"];

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const isText = (value: unknown): value is string => typeof value === "string";

const hasVersion = (value: unknown): value is Record<string, unknown> & { version: number } =>
  isObject(value) && typeof value.version === "number" && Number.isFinite(value.version);

function keepValid<T>(list: unknown[], normalizeOne: (value: unknown) => T | null): T[] {
  const kept: T[] = [];
  for (const element of list) {
    const normalized = normalizeOne(element);
    if (normalized) kept.push(normalized);
  }
  return kept;
}

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** A preset with text id, name, description and an object `settings`, settings completed. */
export function normalizePreset(value: unknown): Preset | null {
  if (!isObject(value)) return null;
  const { id, name, description, settings } = value;
  if (!isText(id) || !isText(name) || !isText(description) || !isObject(settings)) return null;
  return { id, name, description, settings: normalize(settings) };
}

function normalizeOverride(value: unknown): PresetOverride | null {
  if (!isObject(value) || !isText(value.id)) return null;
  const override: PresetOverride = { id: value.id };
  if (value.disabled === true) override.disabled = true;
  if (isText(value.name)) override.name = value.name;
  if (isText(value.description)) override.description = value.description;
  if (isObject(value.settings)) override.settings = value.settings;
  return override;
}

function normalizeSection(value: unknown): PresetSectionDefinition | null {
  if (!isObject(value)) return null;
  const { id, title, presetIds } = value;
  if (!isText(id) || !isText(title) || !Array.isArray(presetIds)) return null;
  return { id, title, presetIds: presetIds.filter(isText) };
}

/** Any parsed JSON in; the accepted manifest reduced to its valid parts, or null. */
export function normalizePresetManifest(value: unknown): PresetManifest | null {
  if (!hasVersion(value)) return null;
  const manifest: PresetManifest = {
    version: value.version,
    additions: keepValid(listOf(value.additions), normalizePreset),
    overrides: keepValid(listOf(value.overrides), normalizeOverride),
  };
  if (isText(value.updatedAt)) manifest.updatedAt = value.updatedAt;
  if (Array.isArray(value.featuredPresetIds)) {
    manifest.featuredPresetIds = value.featuredPresetIds.filter(isText);
  }
  if (Array.isArray(value.sections)) {
    manifest.sections = keepValid(value.sections, normalizeSection);
  }
  if (isObject(value.timeSuggestions)) {
    const given = value.timeSuggestions;
    const kept: Partial<Record<TimeSlot, string>> = {};
    for (const slot of TIME_SLOTS) {
      const id = given[slot];
      if (Object.hasOwn(given, slot) && isText(id)) kept[slot] = id;
    }
    if (Object.keys(kept).length > 0) manifest.timeSuggestions = kept;
  }
  return manifest;
}

function mergeSettings(current: EffectSettings, patch: Record<string, unknown>): EffectSettings {
  const merged = normalize(current) as unknown as Record<string, unknown>;
  for (const [key, value] of Object.entries(patch)) {
    const entry = merged[key];
    if (Object.hasOwn(merged, key) && isObject(value) && isObject(entry)) {
      merged[key] = { ...entry, ...value };
    }
  }
  return normalize(merged);
}

/** The built-in presets amended by a normalised preset manifest (or none). */
export function mergePresetLibrary(manifest: PresetManifest | null): PresetLibrary {
  const byId = new Map<string, Preset>();
  for (const preset of BUILT_IN_PRESETS) byId.set(preset.id, preset);
  for (const addition of manifest?.additions ?? []) {
    byId.set(addition.id, { ...addition, settings: normalize(addition.settings) });
  }
  applyOverrides(byId, manifest?.overrides ?? [], (current, override) => ({
    id: current.id,
    name: override.name || current.name,
    description: override.description || current.description,
    settings: override.settings
      ? mergeSettings(current.settings, override.settings)
      : current.settings,
  }));
  // Every caller gets records it may change without touching the constants.
  const presets = [...byId.values()].map((p) => ({ ...p, settings: normalize(p.settings) }));
  const byIdOut = new Map(presets.map((p) => [p.id, p]));

  const featuredPresetIds = [
    ...new Set(manifest?.featuredPresetIds ?? BUILT_IN_FEATURED_PRESET_IDS),
  ].filter((id) => byIdOut.has(id));

  const sections: PresetSection[] = [];
  for (const section of manifest?.sections ?? BUILT_IN_PRESET_SECTIONS) {
    const found = section.presetIds
      .map((id) => byIdOut.get(id))
      .filter((p): p is Preset => p !== undefined);
    if (found.length > 0) sections.push({ id: section.id, title: section.title, presets: found });
  }

  const timeSuggestions = { ...BUILT_IN_TIME_SUGGESTIONS };
  for (const slot of TIME_SLOTS) {
    const id = manifest?.timeSuggestions?.[slot];
    if (id !== undefined && byIdOut.has(id)) timeSuggestions[slot] = id;
  }

  return { presets, sections, featuredPresetIds, timeSuggestions };
}

/** A pack with text id, name, description and a list of presets, each validated and completed. */
export function normalizePack(value: unknown): PresetPack | null {
  if (!isObject(value)) return null;
  const { id, name, description, featured, presets } = value;
  if (!isText(id) || !isText(name) || !isText(description) || !Array.isArray(presets)) return null;
  return {
    id,
    name,
    description,
    featured: featured === true,
    presets: keepValid(presets, normalizePreset),
  };
}

/** Accepted when it has a numeric `version` and a list `packs`. */
export function normalizePackManifest(value: unknown): PresetPackManifest | null {
  if (!hasVersion(value) || !Array.isArray(value.packs)) return null;
  const manifest: PresetPackManifest = {
    version: value.version,
    packs: keepValid(value.packs, normalizePack),
  };
  if (isText(value.updatedAt)) manifest.updatedAt = value.updatedAt;
  return manifest;
}

/** The packs in force: those of an accepted pack manifest, else the built-in list. */
export function packsFromManifest(manifest: PresetPackManifest | null): {
  packs: PresetPack[];
  featuredPacks: PresetPack[];
} {
  const packs = manifest
    ? keepValid(manifest.packs, normalizePack)
    : keepValid([...BUILT_IN_PRESET_PACKS], normalizePack);
  return { packs, featuredPacks: packs.filter((p) => p.featured) };
}

/** The key under which an imported pack preset is remembered: pack id, ":", preset id. */
export const packLibraryKey = (packId: string, presetId: string): string => `${packId}:${presetId}`;
