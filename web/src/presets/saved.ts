import { clone, type EffectSettings, normalize } from "../constants/effect-settings";
import type { Preset } from "../constants/presets";
import { defineItem } from "../storage";
import { loadPresetLibrary } from "./library";
import { type PresetLibrary, packLibraryKey } from "./manifests";

/** A preset of the user's own; imported ones also carry where they came from. */
export interface SavedPreset {
  /** "custom-" + creation ms, or "pack-" + pack id + "-" + library key when imported. */
  id: string;
  name: string;
  settings: EffectSettings;
  createdAt: number;
  source?: "pack";
  packId?: string;
  packName?: string;
  libraryPresetId?: string;
}

export const MAX_SAVED_PRESETS = 20;
export const MAX_FAVORITE_PRESETS = 5;
export const MAX_RECENT_PRESETS = 5;
export const MAX_PRESET_NAME = 30;
export const SAVED_PRESET_LIMIT_MESSAGE = "Maximum of 20 custom presets reached";
export const NAME_REQUIRED_MESSAGE = "Name required";
export const NAME_TOO_LONG_MESSAGE = "Max 30 characters";

// Defined on use, not at load, so this module may be imported before storage is installed.
const savedItem = () => defineItem<unknown[]>("sync:customPresets", { fallback: [] });
const activeItem = () => defineItem<string | null>("sync:activePresetId", { fallback: null });
const favoritesItem = () => defineItem<string[]>("sync:favoritePresetIds", { fallback: [] });
const recentsItem = () => defineItem<string[]>("local:recentPresetIds", { fallback: [] });

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// Other fields of a stored record are kept, so writing the list back loses nothing.
function readSaved(value: unknown): SavedPreset[] {
  if (!Array.isArray(value)) return [];
  const list: SavedPreset[] = [];
  for (const entry of value) {
    if (!isObject(entry) || typeof entry.id !== "string" || typeof entry.name !== "string")
      continue;
    list.push({
      ...entry,
      createdAt: typeof entry.createdAt === "number" ? entry.createdAt : 0,
      settings: normalize(entry.settings),
    } as SavedPreset);
  }
  return list;
}

const readIds = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];

// ---- saved presets

/** The saved presets in stored order, settings completed. */
export async function listSavedPresets(): Promise<SavedPreset[]> {
  return readSaved(await savedItem().getValue());
}

export function watchSavedPresets(callback: (presets: SavedPreset[]) => void): () => void {
  return savedItem().watch((value) => callback(readSaved(value)));
}

/** The name check the save form applies; null when the name is acceptable. */
export function presetNameError(name: string): string | null {
  const trimmed = name.trim();
  if (!trimmed) return NAME_REQUIRED_MESSAGE;
  if (trimmed.length > MAX_PRESET_NAME) return NAME_TOO_LONG_MESSAGE;
  return null;
}

function uniqueId(prefix: string, now: number, taken: readonly SavedPreset[]): number {
  // Two saves within one millisecond would otherwise share an id.
  let time = now;
  while (taken.some((p) => p.id === prefix + time)) time += 1;
  return time;
}

/** Appends a copy of `settings` under a trimmed name and returns the new saved preset. */
export async function savePreset(
  name: string,
  settings: unknown,
  now: number = Date.now(),
): Promise<SavedPreset> {
  const nameError = presetNameError(name);
  if (nameError) throw new Error(nameError);
  const saved = await listSavedPresets();
  if (saved.length >= MAX_SAVED_PRESETS) throw new Error(SAVED_PRESET_LIMIT_MESSAGE);
  const createdAt = uniqueId("custom-", now, saved);
  const preset: SavedPreset = {
    id: `custom-${createdAt}`,
    name: name.trim(),
    settings: normalize(clone(settings ?? null)),
    createdAt,
  };
  await savedItem().setValue([...saved, preset]);
  return preset;
}

/** Removes a saved preset, and clears the active preset when it was that one. */
export async function deleteSavedPreset(id: string): Promise<void> {
  const saved = await listSavedPresets();
  const kept = saved.filter((p) => p.id !== id);
  if (kept.length === saved.length) return;
  await savedItem().setValue(kept);
  if ((await getActivePresetId()) === id) await setActivePresetId(null);
}

// ---- packs

export interface PackImportResult {
  imported: SavedPreset[];
  /** Names of presets not imported: already saved, or no room left. */
  skipped: string[];
  /** True when at least one preset was skipped because the list was full. */
  limitReached: boolean;
}

/**
 * Imports pack presets as saved presets, skipping those already saved and those past the limit.
 * The first one imported becomes the active preset and the most recent; the caller applies it.
 */
export async function importPackPresets(
  pack: { id: string; name: string },
  presets: readonly Preset[],
  now: number = Date.now(),
): Promise<PackImportResult> {
  const saved = await listSavedPresets();
  const result: PackImportResult = { imported: [], skipped: [], limitReached: false };
  for (const preset of presets) {
    const libraryPresetId = packLibraryKey(pack.id, preset.id);
    if (saved.some((p) => p.libraryPresetId === libraryPresetId)) {
      result.skipped.push(preset.name);
      continue;
    }
    if (saved.length >= MAX_SAVED_PRESETS) {
      result.skipped.push(preset.name);
      result.limitReached = true;
      continue;
    }
    const entry: SavedPreset = {
      id: `pack-${pack.id}-${libraryPresetId}`,
      name: preset.name,
      settings: normalize(clone(preset.settings)),
      createdAt: now,
      source: "pack",
      packId: pack.id,
      packName: pack.name,
      libraryPresetId,
    };
    saved.push(entry);
    result.imported.push(entry);
  }
  if (result.imported.length === 0) return result;
  await savedItem().setValue(saved);
  const first = result.imported[0] as SavedPreset;
  await setActivePresetId(first.id);
  await pushRecentPreset(first.id);
  return result;
}

/** Removes every preset imported from a pack; clears the active preset when it was among them. */
export async function removePackPresets(
  packId: string,
): Promise<{ removedIds: string[]; removedCount: number }> {
  const saved = await listSavedPresets();
  const removedIds = saved
    .filter((p) => p.source === "pack" && p.packId === packId)
    .map((p) => p.id);
  if (removedIds.length > 0) {
    await savedItem().setValue(saved.filter((p) => !removedIds.includes(p.id)));
    const active = await getActivePresetId();
    if (active !== null && removedIds.includes(active)) await setActivePresetId(null);
  }
  return { removedIds, removedCount: removedIds.length };
}

/** The ids of a pack's presets that are saved, for the "Saved" and "%s/%s" badges. */
export function savedPackPresetIds(pack: { id: string }, saved: readonly SavedPreset[]): string[] {
  const prefix = `${pack.id}:`;
  return saved
    .filter((p) => p.source === "pack" && p.libraryPresetId?.startsWith(prefix))
    .map((p) => (p.libraryPresetId as string).slice(prefix.length));
}

// ---- active preset, favourites, recents

export async function getActivePresetId(): Promise<string | null> {
  const id = await activeItem().getValue();
  return typeof id === "string" ? id : null;
}

export async function setActivePresetId(id: string | null): Promise<void> {
  if (id === null) await activeItem().removeValue();
  else await activeItem().setValue(id);
}

export function watchActivePresetId(callback: (id: string | null) => void): () => void {
  return activeItem().watch((value) => callback(typeof value === "string" ? value : null));
}

export async function getFavoritePresetIds(): Promise<string[]> {
  return readIds(await favoritesItem().getValue());
}

/** Removes a favourite, or puts a new one first and keeps the newest five. */
export async function toggleFavoritePreset(id: string): Promise<string[]> {
  const current = await getFavoritePresetIds();
  const next = current.includes(id)
    ? current.filter((f) => f !== id)
    : [id, ...current].slice(0, MAX_FAVORITE_PRESETS);
  await favoritesItem().setValue(next);
  return next;
}

export function watchFavoritePresetIds(callback: (ids: string[]) => void): () => void {
  return favoritesItem().watch((value) => callback(readIds(value)));
}

export async function getRecentPresetIds(): Promise<string[]> {
  return readIds(await recentsItem().getValue());
}

/** Puts the id first, without repeats, and keeps the newest five. */
export async function pushRecentPreset(id: string): Promise<string[]> {
  const current = await getRecentPresetIds();
  const next = [id, ...current.filter((r) => r !== id)].slice(0, MAX_RECENT_PRESETS);
  await recentsItem().setValue(next);
  return next;
}

export function watchRecentPresetIds(callback: (ids: string[]) => void): () => void {
  return recentsItem().watch((value) => callback(readIds(value)));
}

// ---- selecting

/** A preset of the library, else a saved one. */
export function findPreset(
  id: string,
  library: PresetLibrary,
  saved: readonly SavedPreset[],
): Preset | SavedPreset | undefined {
  return library.presets.find((p) => p.id === id) ?? saved.find((p) => p.id === id);
}

/**
 * Makes a preset active and most recent, and returns a copy of its settings for the owner of the
 * effect settings to apply; an id found neither in the library nor among the saved presets
 * changes nothing and returns null.
 */
export async function selectPreset(id: string): Promise<EffectSettings | null> {
  const [library, saved] = await Promise.all([loadPresetLibrary(), listSavedPresets()]);
  const preset = findPreset(id, library, saved);
  if (!preset) return null;
  await setActivePresetId(id);
  await pushRecentPreset(id);
  return normalize(clone(preset.settings));
}

/** At start-up: the stored active preset, when it still exists, with a copy of its settings. */
export async function restoreActivePreset(): Promise<{
  id: string;
  settings: EffectSettings;
} | null> {
  const id = await getActivePresetId();
  if (id === null) return null;
  const [library, saved] = await Promise.all([loadPresetLibrary(), listSavedPresets()]);
  const preset = findPreset(id, library, saved);
  return preset ? { id, settings: normalize(clone(preset.settings)) } : null;
}
