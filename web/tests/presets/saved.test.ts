import { describe, expect, it } from "vitest";
import { defaultEffectSettings, normalize } from "../../src/constants/effect-settings";
import { BUILT_IN_PRESETS, type Preset } from "../../src/constants/presets";
import {
  buildPresetShortlist,
  deleteSavedPreset,
  getActivePresetId,
  getFavoritePresetIds,
  getRecentPresetIds,
  importPackPresets,
  listSavedPresets,
  packImportNotice,
  packRemoveNotice,
  presetImportNotice,
  presetNameError,
  presetShortlist,
  pushRecentPreset,
  removePackPresets,
  restoreActivePreset,
  type SavedPreset,
  savePreset,
  selectPreset,
  setActivePresetId,
  toggleFavoritePreset,
  watchSavedPresets,
} from "../../src/presets";
import { useMemoryStorage } from "../storage/memory-storage";

const storage = useMemoryStorage();
const { stored } = storage;

const pack = { id: "rainy-night", name: "Rainy Night Pack" };
const packPreset = (id: string): Preset => ({
  id,
  name: `P ${id}`,
  description: "",
  settings: normalize({ chorus: { enabled: true, intensity: 12 } }),
});
const threePresets = ["a", "b", "c"].map(packPreset);

async function fillSaved(count: number): Promise<void> {
  for (let i = 0; i < count; i++) await savePreset(`Saved ${i}`, {}, 1000 + i);
}

describe("saved presets", () => {
  it("stores a trimmed name and a complete copy of the settings under a time-based id", async () => {
    const settings = { lowPass: { enabled: true, intensity: 10 } };
    const saved = await savePreset("  Mine ", settings, 500);
    settings.lowPass.intensity = 90;
    const again = await savePreset("Again", {}, 500);
    expect(saved).toMatchObject({ id: "custom-500", name: "Mine", createdAt: 500 });
    expect(again.id).toBe("custom-501");
    const [first] = await listSavedPresets();
    expect(first?.settings.lowPass).toEqual({ enabled: true, intensity: 10 });
    expect(first?.settings.reverb).toEqual(defaultEffectSettings().reverb);
  });

  it.each([
    ["   ", "Name required"],
    ["x".repeat(31), "Max 30 characters"],
    [` ${"x".repeat(30)} `, null],
  ])("checks the name %j", async (name, message) => {
    expect(presetNameError(name)).toBe(message);
    if (message) await expect(savePreset(name, {})).rejects.toThrow(message);
  });

  it("refuses the 21st preset and stores nothing", async () => {
    await fillSaved(20);
    const before = storage.store.getItem("hushwave:customPresets");
    await expect(savePreset("One more", {})).rejects.toThrow(
      "Maximum of 20 custom presets reached",
    );
    expect(storage.store.getItem("hushwave:customPresets")).toBe(before);
  });

  it("normalises settings on read and keeps unknown fields of stored records", async () => {
    storage.store.setItem(
      "hushwave:customPresets",
      JSON.stringify([
        { id: "custom-1", name: "Old", settings: { lowPass: { intensity: 500 } }, note: "kept" },
        { name: "no id" },
        "junk",
      ]),
    );
    const [old] = await listSavedPresets();
    expect(old?.settings.lowPass.intensity).toBe(100);
    await savePreset("New", {}, 2);
    expect((stored("customPresets") as { note?: string }[])[0]?.note).toBe("kept");
  });

  it("deleting the active saved preset clears the active id", async () => {
    const saved = await savePreset("Mine", {}, 1);
    await setActivePresetId(saved.id);
    await deleteSavedPreset("custom-404");
    expect(await getActivePresetId()).toBe(saved.id);
    await deleteSavedPreset(saved.id);
    expect(await listSavedPresets()).toEqual([]);
    expect(await getActivePresetId()).toBeNull();
  });
});

describe("pack import and removal", () => {
  it("imports a pack once; the second time everything is skipped as already saved", async () => {
    const seen: SavedPreset[][] = [];
    watchSavedPresets((list) => seen.push(list));
    const first = await importPackPresets(pack, threePresets, 9);
    expect(first.imported.map((p) => p.id)).toEqual([
      "pack-rainy-night-rainy-night:a",
      "pack-rainy-night-rainy-night:b",
      "pack-rainy-night-rainy-night:c",
    ]);
    expect(first.imported[0]).toMatchObject({
      source: "pack",
      packId: "rainy-night",
      packName: "Rainy Night Pack",
      libraryPresetId: "rainy-night:a",
      createdAt: 9,
    });
    expect(packImportNotice(first, pack.name)).toBe("Added 3 from Rainy Night Pack");
    expect(seen).toHaveLength(1); // the list is stored once

    await setActivePresetId("dreamy");
    const second = await importPackPresets(pack, threePresets, 10);
    expect(second).toEqual({ imported: [], skipped: ["P a", "P b", "P c"], limitReached: false });
    expect(packImportNotice(second, pack.name)).toBe("Rainy Night Pack already saved");
    expect(presetImportNotice(second, "P a")).toBe("P a already saved");
    expect(await getActivePresetId()).toBe("dreamy");
    expect(await listSavedPresets()).toHaveLength(3);
  });

  it("with 19 saved imports one of three, makes it active and most recent", async () => {
    await fillSaved(19);
    const result = await importPackPresets(pack, threePresets);
    expect(result.imported.map((p) => p.name)).toEqual(["P a"]);
    expect(result.skipped).toEqual(["P b", "P c"]);
    expect(await listSavedPresets()).toHaveLength(20);
    expect(await getActivePresetId()).toBe("pack-rainy-night-rainy-night:a");
    expect((await getRecentPresetIds())[0]).toBe("pack-rainy-night-rainy-night:a");
    expect(packImportNotice(result, pack.name)).toBe("Added 1 from Rainy Night Pack");
  });

  it("into a full list imports nothing and does not call it already saved", async () => {
    await fillSaved(20);
    const result = await importPackPresets(pack, threePresets);
    expect(result).toMatchObject({ imported: [], limitReached: true });
    expect(packImportNotice(result, pack.name)).toBe("Couldn't import Rainy Night Pack");
    expect(presetImportNotice(result, "P a")).toBe("Couldn't import P a");
    expect(await getActivePresetId()).toBeNull();
  });

  it("removes only that pack's presets and clears the active one among them", async () => {
    const mine = await savePreset("Mine", {}, 1);
    await importPackPresets(pack, threePresets);
    await importPackPresets({ id: "other", name: "Other" }, [packPreset("a")]);
    await setActivePresetId("pack-rainy-night-rainy-night:b");
    const removed = await removePackPresets("rainy-night");
    expect(removed.removedCount).toBe(3);
    expect(removed.removedIds).toContain("pack-rainy-night-rainy-night:b");
    expect((await listSavedPresets()).map((p) => p.id)).toEqual([mine.id, "pack-other-other:a"]);
    expect(await getActivePresetId()).toBeNull();
    expect(packRemoveNotice(removed.removedCount, pack.name)).toBe("Removed Rainy Night Pack");
    const again = await removePackPresets("rainy-night");
    expect(packRemoveNotice(again.removedCount, pack.name)).toBe("Rainy Night Pack wasn't saved");
  });
});

describe("favourites, recents and selection", () => {
  it("keeps five favourites, newest first; toggling a present one removes it", async () => {
    for (const id of ["a", "b", "c", "d", "e", "f"]) await toggleFavoritePreset(id);
    expect(await getFavoritePresetIds()).toEqual(["f", "e", "d", "c", "b"]);
    expect(await toggleFavoritePreset("d")).toEqual(["f", "e", "c", "b"]);
    expect(stored("favoritePresetIds")).toEqual(["f", "e", "c", "b"]);
  });

  it("keeps five recents without repeats, most recent first", async () => {
    for (const id of ["a", "b", "c", "d", "e", "f"]) await pushRecentPreset(id);
    expect(await pushRecentPreset("c")).toEqual(["c", "f", "e", "d", "b"]);
  });

  it("selecting makes a preset active and recent and returns a copy; an unknown id changes nothing", async () => {
    expect(await selectPreset("nope")).toBeNull();
    expect(storage.store.data.size).toBe(0);
    const settings = await selectPreset("dreamy");
    expect(settings?.reverb).toEqual({ enabled: true, intensity: 50, profile: "hall" });
    expect(await getActivePresetId()).toBe("dreamy");
    expect(await getRecentPresetIds()).toEqual(["dreamy"]);
    const saved = await savePreset("Mine", { chorus: { enabled: true } }, 3);
    expect((await selectPreset(saved.id))?.chorus.enabled).toBe(true);
  });

  it("restores the stored active preset only while it exists", async () => {
    expect(await restoreActivePreset()).toBeNull();
    await setActivePresetId("old-cassette");
    expect((await restoreActivePreset())?.settings.highPass).toEqual({
      enabled: true,
      intensity: 10,
    });
    await setActivePresetId("custom-gone");
    expect(await restoreActivePreset()).toBeNull();
  });
});

describe("tray shortlist", () => {
  const saved = (n: number): SavedPreset[] =>
    Array.from({ length: n }, (_, i) => ({
      id: `custom-${i}`,
      name: `Saved ${i}`,
      settings: defaultEffectSettings(),
      createdAt: i,
    }));
  const ids = (entries: { preset: { id: string } }[]) => entries.map((e) => e.preset.id);

  it("takes favourites (built-in, then saved), saved presets, built-in recents, then built-ins", () => {
    const list = buildPresetShortlist("dreamy", ["custom-2", "gone", "dreamy"], saved(3), [
      "custom-1",
      "underwater",
      "dreamy",
    ]);
    expect(ids(list)).toEqual([
      "custom-2",
      "dreamy",
      "custom-0",
      "custom-1",
      "underwater",
      ...BUILT_IN_PRESETS.slice(0, 5).map((p) => p.id),
    ]);
    expect(list[1]).toMatchObject({ itemId: "preset:dreamy", label: "Dreamy ✓" });
    expect(list[0]?.label).toBe("Saved 2");
  });

  it.each([0, 5, 12, 25])("never exceeds ten entries or repeats an id with %i saved", (n) => {
    const list = buildPresetShortlist(null, ["custom-4", "dreamy"], saved(n), ["dreamy"]);
    expect(list).toHaveLength(10);
    expect(new Set(ids(list)).size).toBe(10);
  });

  it("reads favourites, saved presets and recents from storage", async () => {
    const mine = await savePreset("Mine", {}, 1);
    await toggleFavoritePreset(mine.id);
    await pushRecentPreset("church-hall");
    const list = await presetShortlist(mine.id);
    expect(ids(list).slice(0, 2)).toEqual([mine.id, "church-hall"]);
    expect(list[0]?.label).toBe("Mine ✓");
  });
});
