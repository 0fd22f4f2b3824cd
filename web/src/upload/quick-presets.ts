import type { Preset } from "../constants/presets";
import type { SavedPreset } from "../presets";

export const MAX_QUICK_PRESETS = 5;

export type QuickLabel = "active" | "favorite" | "custom" | "recent";

export interface QuickPreset {
  preset: Preset | SavedPreset;
  label: QuickLabel;
}

export interface QuickPresetSources {
  activeId: string | null;
  favoriteIds: readonly string[];
  custom: readonly SavedPreset[];
  recentIds: readonly string[];
  builtIns: readonly Preset[];
}

/** Active, favourites, custom presets newest first, then recents: five at most, no repeats. */
export function quickPresets(sources: QuickPresetSources): QuickPreset[] {
  const lookup = (id: string) =>
    sources.builtIns.find((p) => p.id === id) ?? sources.custom.find((p) => p.id === id);
  const list: QuickPreset[] = [];
  const add = (preset: Preset | SavedPreset | undefined, label: QuickLabel) => {
    if (!preset || list.length >= MAX_QUICK_PRESETS) return;
    if (list.some((entry) => entry.preset.id === preset.id)) return;
    list.push({ preset, label });
  };
  if (sources.activeId) add(lookup(sources.activeId), "active");
  for (const id of sources.favoriteIds) add(lookup(id), "favorite");
  const newest = [...sources.custom].sort((a, b) => b.createdAt - a.createdAt);
  for (const preset of newest) add(lookup(preset.id), "custom");
  for (const id of sources.recentIds) add(lookup(id), "recent");
  return list;
}

export const quickPresetText = (entry: QuickPreset): string =>
  `${entry.preset.name} (${entry.label})`;
