import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setConfigServiceUrl } from "../../src/constants/config-service";
import { mergeTemplates, normalizeTemplateManifest } from "../../src/generator/template-manifest";
import {
  loadTemplates,
  refreshTemplateManifest,
  watchTemplates,
} from "../../src/generator/template-store";
import { BUILT_IN_TEMPLATES } from "../../src/generator/templates";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

const addition = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  name: `Name ${id}`,
  description: "A mood.",
  baseGenre: "vaporwave",
  generation: { bpmRange: [60, 64] },
  sound: { effectPresetId: "dreamy" },
  ...extra,
});

describe("the template manifest", () => {
  it("is refused without a numeric version", () => {
    for (const value of [null, "x", [], {}, { version: "1" }, { version: Number.NaN }]) {
      expect(normalizeTemplateManifest(value)).toBeNull();
    }
  });

  it("keeps only the valid additions and overrides", () => {
    const manifest = normalizeTemplateManifest({
      version: 3,
      updatedAt: 17,
      featuredTemplateIds: ["a", 4, "b"],
      additions: [
        addition("ok"),
        addition("bad-genre", { baseGenre: "polka" }),
        addition("no-range", { generation: { bpmRange: "70" } }),
        addition("no-preset", { sound: {} }),
        { ...addition("no-name"), name: 5 },
        "not an object",
      ],
      overrides: [{ id: "tokyo-rain", name: "Tokyo" }, { name: "no id" }, 7],
    });
    expect(manifest).not.toBeNull();
    expect(manifest!.additions.map((a) => a.id)).toEqual(["ok"]);
    expect(manifest!.additions[0]).toMatchObject({ featured: false, baseGenre: "vaporwave" });
    expect(manifest!.overrides).toEqual([{ id: "tokyo-rain", name: "Tokyo" }]);
    expect(manifest!.featuredTemplateIds).toEqual(["a", "b"]);
    expect(manifest).not.toHaveProperty("updatedAt");
  });

  it("merges: additions append or replace in place, overrides amend or remove", () => {
    const manifest = normalizeTemplateManifest({
      version: 1,
      additions: [addition("new-one"), addition("jazz-corner", { name: "Jazz Corner II" })],
      overrides: [
        { id: "seaside-drift", disabled: true },
        {
          id: "tokyo-rain",
          name: "",
          description: "Wet neon.",
          featured: false,
          baseGenre: "lofi-hiphop",
          generation: { bpmRange: [60, 62] },
          sound: { ambientIds: ["rain"] },
        },
        { id: "rainy-cafe", baseGenre: "polka" },
        { id: "missing", name: "Nobody" },
      ],
      featuredTemplateIds: ["new-one", "seaside-drift", "nope", "new-one"],
    });
    const { templates, featuredTemplateIds } = mergeTemplates(manifest);
    expect(templates.map((t) => t.id)).toEqual([
      "tokyo-rain",
      "rainy-cafe",
      "midnight-study",
      "jazz-corner",
      "new-one",
    ]);
    const tokyo = templates[0]!;
    expect(tokyo.name).toBe("Tokyo Rain");
    expect(tokyo.description).toBe("Wet neon.");
    expect(tokyo.featured).toBe(false);
    expect(tokyo.baseGenre).toBe("lofi-hiphop");
    expect(tokyo.generation.bpmRange).toEqual([60, 62]);
    expect(tokyo.generation.chordIndices).toEqual([0, 2, 7, 9, 12, 17]);
    expect(tokyo.sound).toEqual({ effectPresetId: "rainy-cafe", ambientIds: ["rain"] });
    expect(templates[1]!.baseGenre).toBe("coffee-house");
    expect(templates[3]!.name).toBe("Jazz Corner II");
    expect(featuredTemplateIds).toEqual(["new-one"]);
  });

  it("without a manifest lists the built-ins and their featured three, as copies", () => {
    const list = mergeTemplates(null);
    expect(list.templates).toEqual(BUILT_IN_TEMPLATES);
    expect(list.featuredTemplateIds).toEqual(["tokyo-rain", "rainy-cafe", "midnight-study"]);
    list.templates[0]!.generation.bpmRange[0] = 1;
    expect(BUILT_IN_TEMPLATES[0]!.generation.bpmRange[0]).toBe(70);
  });
});

describe("refreshing the template manifest", () => {
  let store: MemoryStore;
  beforeEach(() => {
    store = new MemoryStore();
    initStorage(createStorage(store));
    setConfigServiceUrl("https://config.example");
  });
  afterEach(() => {
    resetStorageForTests();
    setConfigServiceUrl("");
  });

  it("fetches /config/gen-templates.json, stores an accepted manifest and tells watchers", async () => {
    const asked: string[] = [];
    const heard: string[][] = [];
    const stop = watchTemplates((list) => heard.push(list.templates.map((t) => t.id)));
    const ok = await refreshTemplateManifest(async (url) => {
      asked.push(url);
      return { version: 2, additions: [addition("late-tram")] };
    });
    stop();
    expect(ok).toBe(true);
    expect(asked).toEqual(["https://config.example/config/gen-templates.json"]);
    expect(JSON.parse(store.getItem("hushwave:genTemplateManifest")!)).toMatchObject({
      version: 2,
    });
    expect(heard.at(-1)).toContain("late-tram");
    expect((await loadTemplates()).templates.at(-1)!.id).toBe("late-tram");
  });

  it.each([
    ["a refused document", async () => ({ additions: [] })],
    ["a failed request", async () => Promise.reject(new Error("503"))],
  ])("keeps the stored manifest after %s", async (_, fetchJson) => {
    await refreshTemplateManifest(async () => ({ version: 1, additions: [addition("kept")] }));
    const before = store.getItem("hushwave:genTemplateManifest");
    expect(await refreshTemplateManifest(fetchJson)).toBe(false);
    expect(store.getItem("hushwave:genTemplateManifest")).toBe(before);
  });
});
