import { computed, signal } from "@preact/signals";
import type { EffectSettings } from "../../constants/effect-settings";
import type { Preset } from "../../constants/presets";
import { logFailure } from "../../log/log-failure";
import {
  deleteSavedPreset,
  findPreset,
  getActivePresetId,
  getFavoritePresetIds,
  importPackPresets,
  listSavedPresets,
  loadPacks,
  loadPresetLibrary,
  type PresetLibrary,
  type PresetPack,
  packImportNotice,
  packRemoveNotice,
  presetImportNotice,
  removePackPresets,
  type SavedPreset,
  savePreset,
  selectPreset,
  setActivePresetId,
  suggestedPresetId,
  toggleFavoritePreset,
  watchActivePresetId,
  watchFavoritePresetIds,
  watchPacks,
  watchPresetLibrary,
  watchSavedPresets,
} from "../../presets";

export const NOTICE_MS = 3000;

export interface PresetsDeps {
  /** The window's edited settings. */
  settings(): EffectSettings;
  apply(settings: EffectSettings): void;
}

/** Presets, saved presets and packs as the effects panel and the packs view show them. */
export function createPresetsController(deps: PresetsDeps) {
  const library = signal<PresetLibrary>({
    presets: [],
    sections: [],
    featuredPresetIds: [],
    timeSuggestions: { morning: "", afternoon: "", evening: "", "late-night": "" },
  });
  const saved = signal<SavedPreset[]>([]);
  const favorites = signal<string[]>([]);
  const activeId = signal<string | null>(null);
  const packs = signal<PresetPack[]>([]);
  const notice = signal<string | null>(null);
  /** The name of the last preset shown, for the "(custom)" proposal after an edit. */
  const lastShownName = signal<string | null>(null);
  const loaded = signal(false);

  const selected = computed<Preset | SavedPreset | null>(() => {
    const id = activeId.value;
    return id ? (findPreset(id, library.value, saved.value) ?? null) : null;
  });
  const suggestedId = computed(() => suggestedPresetId(library.value));

  let noticeTimer: ReturnType<typeof setTimeout> | null = null;
  function showNotice(text: string): void {
    if (noticeTimer !== null) clearTimeout(noticeTimer);
    notice.value = text;
    noticeTimer = setTimeout(() => {
      noticeTimer = null;
      notice.value = null;
    }, NOTICE_MS);
  }

  const disposers: (() => void)[] = [];

  async function open(): Promise<void> {
    disposers.push(
      watchPresetLibrary((next) => {
        library.value = next;
      }),
      watchSavedPresets((next) => {
        saved.value = next;
      }),
      watchFavoritePresetIds((next) => {
        favorites.value = next;
      }),
      watchActivePresetId((next) => {
        activeId.value = next;
      }),
      watchPacks((next) => {
        packs.value = next.packs;
      }),
      () => {
        if (noticeTimer !== null) clearTimeout(noticeTimer);
      },
    );
    const [lib, list, favs, active, packList] = await Promise.all([
      loadPresetLibrary(),
      listSavedPresets(),
      getFavoritePresetIds(),
      getActivePresetId(),
      loadPacks(),
    ]);
    library.value = lib;
    saved.value = list;
    favorites.value = favs;
    activeId.value = active;
    packs.value = packList.packs;
    const shown = findPreset(active ?? "", lib, list);
    if (shown) lastShownName.value = shown.name;
    loaded.value = true;
  }

  function close(): void {
    for (const dispose of disposers.splice(0)) dispose();
  }

  async function choose(id: string): Promise<void> {
    const settings = await selectPreset(id);
    if (!settings) return;
    const preset = findPreset(id, library.value, saved.value);
    if (preset) lastShownName.value = preset.name;
    activeId.value = id;
    deps.apply(settings);
  }

  /** A hand edit of the settings leaves the preset: the stack is now the user's own. */
  function editSettings(settings: EffectSettings): void {
    deps.apply(settings);
    if (activeId.value !== null) {
      activeId.value = null;
      // The edited stack is in effect; a restart would only reopen the preset it came from.
      void setActivePresetId(null).catch(logFailure("[presets]", "clearing the active preset"));
    }
  }

  async function save(name: string): Promise<void> {
    const preset = await savePreset(name, deps.settings());
    await setActivePresetId(preset.id);
    activeId.value = preset.id;
    lastShownName.value = preset.name;
  }

  async function remove(id: string): Promise<void> {
    await deleteSavedPreset(id);
    if (activeId.value === id) activeId.value = null;
  }

  async function toggleFavorite(id: string): Promise<void> {
    favorites.value = await toggleFavoritePreset(id);
  }

  function applyImported(first: SavedPreset | undefined): void {
    if (!first) return;
    activeId.value = first.id;
    lastShownName.value = first.name;
    deps.apply(first.settings);
  }

  async function importPreset(pack: PresetPack, preset: Preset): Promise<void> {
    try {
      const result = await importPackPresets(pack, [preset]);
      applyImported(result.imported[0]);
      showNotice(presetImportNotice(result, preset.name));
    } catch (error) {
      logFailure("[presets]", `importing ${preset.name}`)(error);
      showNotice(`Couldn't import ${preset.name}`);
    }
  }

  async function importPack(pack: PresetPack): Promise<void> {
    try {
      // Saved ones are skipped by the import itself, which is what "already saved" reports.
      const result = await importPackPresets(pack, pack.presets);
      applyImported(result.imported[0]);
      showNotice(packImportNotice(result, pack.name));
    } catch (error) {
      logFailure("[presets]", `importing ${pack.name}`)(error);
      showNotice(`Couldn't import ${pack.name}`);
    }
  }

  async function removePack(pack: PresetPack): Promise<void> {
    const result = await removePackPresets(pack.id);
    if (activeId.value && result.removedIds.includes(activeId.value)) activeId.value = null;
    showNotice(packRemoveNotice(result.removedCount, pack.name));
  }

  return {
    library,
    saved,
    favorites,
    activeId,
    packs,
    notice,
    lastShownName,
    selected,
    suggestedId,
    loaded,
    open,
    close,
    choose,
    editSettings,
    save,
    remove,
    toggleFavorite,
    importPreset,
    importPack,
    removePack,
  };
}

export type PresetsController = ReturnType<typeof createPresetsController>;
