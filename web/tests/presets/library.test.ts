import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setConfigServiceUrl } from "../../src/constants/config-service";
import { BUILT_IN_PRESETS, getBuiltInPreset } from "../../src/constants/presets";
import {
  loadPacks,
  loadPresetLibrary,
  mergePresetLibrary,
  normalizePackManifest,
  normalizePresetManifest,
  type PresetLibrary,
  refreshPackManifest,
  refreshPresetManifest,
  suggestedPresetId,
  watchPacks,
  watchPresetLibrary,
} from "../../src/presets";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

const addition = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  name: `Name ${id}`,
  description: "d",
  settings: { chorus: { enabled: true, intensity: 70 } },
  ...extra,
});

const merged = (manifest: Record<string, unknown>) => {
  const normalized = normalizePresetManifest({ version: 1, ...manifest });
  if (!normalized) throw new Error("manifest rejected");
  return mergePresetLibrary(normalized);
};

const presetIds = (library: PresetLibrary) => library.presets.map((p) => p.id);
const sectionIds = (library: PresetLibrary) => library.sections.map((s) => s.id);

describe("preset manifest normalisation", () => {
  it.each([[{}], [{ version: "1" }], [null], [[]]])("rejects %j", (document) => {
    expect(normalizePresetManifest(document)).toBeNull();
  });

  it("keeps only valid elements of each list", () => {
    const manifest = normalizePresetManifest({
      version: 2,
      updatedAt: 5,
      featuredPresetIds: ["dreamy", 3],
      additions: [
        addition("a"),
        addition("b", { description: 1 }),
        addition("c", { settings: [] }),
      ],
      overrides: [{ id: "dreamy", disabled: true, extra: 1 }, { name: "no id" }],
      sections: [
        { id: "s", title: "S", presetIds: ["dreamy", 4] },
        { id: "t", title: "T", presetIds: "dreamy" },
      ],
      timeSuggestions: { morning: "lofi-chill", noon: "dreamy", evening: 7 },
    });
    expect(manifest?.featuredPresetIds).toEqual(["dreamy"]);
    expect(manifest?.additions.map((a) => a.id)).toEqual(["a"]);
    expect(manifest?.overrides).toEqual([{ id: "dreamy", disabled: true }]);
    expect(manifest?.sections).toEqual([{ id: "s", title: "S", presetIds: ["dreamy"] }]);
    expect(manifest?.timeSuggestions).toEqual({ morning: "lofi-chill" });
    expect(manifest && "updatedAt" in manifest).toBe(false);
  });

  it("drops a time map with no usable entry", () => {
    expect(
      normalizePresetManifest({ version: 1, timeSuggestions: { noon: "dreamy" } })?.timeSuggestions,
    ).toBeUndefined();
  });
});

describe("merging the preset library", () => {
  it("without a manifest gives the 28 built-ins, the built-in sections and time map", () => {
    const library = mergePresetLibrary(null);
    expect(presetIds(library)).toEqual(BUILT_IN_PRESETS.map((p) => p.id));
    expect(sectionIds(library)).toEqual([
      "featured",
      "lofi-family",
      "subtle-cozy",
      "tape-retro",
      "dreamy-washed",
      "spaces",
      "experimental",
    ]);
    expect(library.timeSuggestions.evening).toBe("late-night-study");
  });

  it("appends new additions and replaces existing ids in place, settings normalised", () => {
    const library = merged({ additions: [addition("new"), addition("dreamy")] });
    expect(library.presets).toHaveLength(29);
    expect(library.presets.at(-1)?.id).toBe("new");
    const dreamy = library.presets[11];
    expect(dreamy?.name).toBe("Name dreamy");
    expect(dreamy?.settings.chorus).toEqual({ enabled: true, intensity: 70 });
    expect(dreamy?.settings.reverb).toEqual({ enabled: false, intensity: 50, profile: "room" });
  });

  it("removes a disabled preset from presets, featured and sections, dropping an emptied section", () => {
    const library = merged({
      overrides: [
        { id: "foggy-harbor", disabled: true },
        { id: "dreamy", disabled: true },
      ],
    });
    expect(presetIds(library)).not.toContain("dreamy");
    expect(library.featuredPresetIds).not.toContain("dreamy");
    expect(library.sections.flatMap((s) => s.presets.map((p) => p.id))).not.toContain("dreamy");
    expect(sectionIds(library)).not.toContain("dreamy-washed");
  });

  it("merges override settings entry by entry, so an intensity can change alone", () => {
    const library = merged({
      overrides: [
        {
          id: "classic-lofi",
          name: "",
          description: "New words",
          settings: { reverb: { intensity: 40 }, chorus: "loud", bogus: { enabled: true } },
        },
        { id: "not-there", name: "X" },
      ],
    });
    const preset = library.presets.find((p) => p.id === "classic-lofi");
    const original = getBuiltInPreset("classic-lofi");
    expect(preset?.name).toBe("Classic Lo-Fi");
    expect(preset?.description).toBe("New words");
    expect(preset?.settings).toEqual({
      ...original?.settings,
      reverb: { enabled: true, intensity: 40, profile: "studio" },
    });
    expect(library.presets).toHaveLength(28);
  });

  it("uses the manifest's featured list and sections, keeping only present ids", () => {
    const library = merged({
      featuredPresetIds: ["gone", "dreamy", "classic-lofi"],
      sections: [
        { id: "mine", title: "Mine", presetIds: ["gone", "underwater"] },
        { id: "empty", title: "Empty", presetIds: ["gone"] },
      ],
    });
    expect(library.featuredPresetIds).toEqual(["dreamy", "classic-lofi"]);
    expect(library.sections).toEqual([
      { id: "mine", title: "Mine", presets: [getBuiltInPreset("underwater")] },
    ]);
  });

  it("applies a time suggestion only when its preset exists", () => {
    const library = merged({
      timeSuggestions: { morning: "missing", afternoon: "underwater" },
    });
    expect(library.timeSuggestions).toEqual({
      morning: "dreamy",
      afternoon: "underwater",
      evening: "late-night-study",
      "late-night": "old-cassette",
    });
  });

  it("hands out records that do not alias the built-in constants", () => {
    const library = mergePresetLibrary(null);
    (
      library.presets[0] as { settings: { lowPass: { intensity: number } } }
    ).settings.lowPass.intensity = 99;
    expect(mergePresetLibrary(null).presets[0]?.settings.lowPass.intensity).toBe(34);
  });

  it.each([
    [5, "late-night", "old-cassette"],
    [6, "morning", "dreamy"],
    [14, "afternoon", "rainy-cafe"],
    [22, "evening", "late-night-study"],
  ])("at %i h suggests the %s preset %s, and nothing when it was withdrawn", (hour, _slot, id) => {
    const at = new Date(2024, 0, 1, hour);
    expect(suggestedPresetId(mergePresetLibrary(null), at)).toBe(id);
    expect(suggestedPresetId(merged({ overrides: [{ id, disabled: true }] }), at)).toBeNull();
  });
});

describe("packs", () => {
  it("validates packs and their presets, completing partial settings", () => {
    const manifest = normalizePackManifest({
      version: 1,
      packs: [
        {
          id: "p",
          name: "P",
          description: "d",
          featured: "yes",
          presets: [addition("a"), { id: "b", name: "B" }],
        },
        { id: "q", name: "Q", description: "d" },
      ],
    });
    expect(manifest?.packs).toHaveLength(1);
    expect(manifest?.packs[0]?.featured).toBe(false);
    expect(manifest?.packs[0]?.presets.map((p) => p.id)).toEqual(["a"]);
    expect(manifest?.packs[0]?.presets[0]?.settings.lowPass).toEqual({
      enabled: false,
      intensity: 60,
    });
    expect(normalizePackManifest({ version: 1 })).toBeNull();
    expect(normalizePackManifest({ version: 1, packs: {} })).toBeNull();
  });
});

describe("stored manifests", () => {
  beforeEach(() => initStorage(createStorage(new MemoryStore())));
  afterEach(() => {
    resetStorageForTests();
    setConfigServiceUrl("");
  });

  it("lists the ten built-in packs with the featured ones until a pack manifest is accepted", async () => {
    const { packs, featuredPacks } = await loadPacks();
    expect(packs).toHaveLength(10);
    expect(packs.flatMap((p) => p.presets)).toHaveLength(30);
    expect(featuredPacks.map((p) => p.id)).toEqual([
      "rainy-night",
      "late-study",
      "sunday-morning",
      "tape-dreams",
      "radio-ghosts",
      "underwater-dreams",
    ]);

    setConfigServiceUrl("https://config.test");
    const seen: string[][] = [];
    watchPacks((list) => seen.push(list.packs.map((p) => p.id)));
    const fetchJson = vi.fn(async (_url: string) => ({
      version: 4,
      packs: [{ id: "one", name: "One", description: "", featured: true, presets: [] }],
    }));
    expect(await refreshPackManifest(fetchJson)).toBe(true);
    expect(fetchJson.mock.calls[0]?.[0]).toBe("https://config.test/config/preset-packs.json");
    expect(seen).toEqual([["one"]]);
    expect((await loadPacks()).featuredPacks.map((p) => p.id)).toEqual(["one"]);
  });

  it("refreshes the preset manifest, notifies watchers and keeps it through a failed refresh", async () => {
    setConfigServiceUrl("https://config.test");
    const seen: number[] = [];
    watchPresetLibrary((library) => seen.push(library.presets.length));
    const good = vi.fn(async (_url: string) => ({ version: 1, additions: [addition("extra")] }));
    expect(await refreshPresetManifest(good)).toBe(true);
    expect(good.mock.calls[0]?.[0]).toBe("https://config.test/config/presets.json");
    expect(await refreshPresetManifest(async () => ({ additions: [] }))).toBe(false);
    expect(await refreshPresetManifest(() => Promise.reject(new Error("offline")))).toBe(false);
    expect(seen).toEqual([29]);
    expect(presetIds(await loadPresetLibrary())).toContain("extra");
  });
});
