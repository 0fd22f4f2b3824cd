import { BUILT_IN_PRESETS, type Preset } from "../constants/presets";
import {
  getFavoritePresetIds,
  getRecentPresetIds,
  listSavedPresets,
  type SavedPreset,
} from "./saved";

export const MAX_SHORTLIST = 10;

export interface ShortlistEntry {
  /** Menu item id: "preset:" + preset id. */
  itemId: string;
  /** The preset name, with " ✓" for the active preset. */
  label: string;
  preset: Preset | SavedPreset;
}

/** The tray's presets from given lists: favourites, saved presets, recents, then built-ins. */
export function buildPresetShortlist(
  activeId: string | null,
  favoriteIds: readonly string[],
  saved: readonly SavedPreset[],
  recentIds: readonly string[],
  builtIns: readonly Preset[] = BUILT_IN_PRESETS,
): ShortlistEntry[] {
  const collected = new Map<string, Preset | SavedPreset>();
  const take = (preset: Preset | SavedPreset | undefined): boolean => {
    if (preset && !collected.has(preset.id)) collected.set(preset.id, preset);
    return collected.size >= MAX_SHORTLIST;
  };
  const builtIn = (id: string) => builtIns.find((p) => p.id === id);
  const sources: (() => boolean)[] = [
    () => favoriteIds.some((id) => take(builtIn(id) ?? saved.find((p) => p.id === id))),
    () => saved.some((p) => take(p)),
    () => recentIds.some((id) => take(builtIn(id))),
    () => builtIns.some((p) => take(p)),
  ];
  sources.some((collect) => collect());
  return [...collected.values()].map((preset) => ({
    itemId: `preset:${preset.id}`,
    label: preset.id === activeId ? `${preset.name} ✓` : preset.name,
    preset,
  }));
}

/** At most ten presets for the tray menu, read fresh from storage. */
export async function presetShortlist(activeId: string | null): Promise<ShortlistEntry[]> {
  const [favorites, saved, recents] = await Promise.all([
    getFavoritePresetIds(),
    listSavedPresets(),
    getRecentPresetIds(),
  ]);
  return buildPresetShortlist(activeId, favorites, saved, recents);
}
