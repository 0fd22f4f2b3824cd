import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setConfigServiceUrl } from "../../src/constants/config-service";
import {
  ambientCatalogFrom,
  BUILT_IN_AMBIENT_SOUNDS,
  builtInAmbientCatalog,
  normalizeAmbientManifest,
  setAmbientSampleServer,
} from "../../src/init-shared/ambient-catalog";
import {
  getStoredAmbientCatalog,
  refreshAmbientManifest,
  setStoredAmbientManifest,
} from "../../src/init-shared/ambient-manifest-store";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

const rain = { id: "rain-x", name: "Rain X", category: "nature", fileName: "rain-x.mp3" };

describe("ambience catalog and manifest", () => {
  it.each([
    ["no version", { baseUrl: "https://s.example/a", sounds: [rain] }],
    ["no baseUrl", { version: 1, sounds: [rain] }],
    ["a blank baseUrl", { version: 1, baseUrl: "  / ", sounds: [rain] }],
    ["a baseUrl that is no web address", { version: 1, baseUrl: "file:///etc", sounds: [rain] }],
    ["no sounds list", { version: 1, baseUrl: "https://s.example/a", sounds: {} }],
    ["no object", [1, 2]],
  ])("rejects a document with %s as a whole", (_what, document) => {
    expect(normalizeAmbientManifest(document)).toBeNull();
  });

  it("trims the base address and keeps only valid sounds and a positive maxLayers", () => {
    const manifest = normalizeAmbientManifest({
      version: 3,
      baseUrl: "  https://s.example/ambient///  ",
      updatedAt: "2026-01-01",
      maxLayers: 0,
      sounds: [
        { ...rain, group: "rain", variantLabel: "X", extra: true },
        { ...rain, id: "bad-category", category: "space" },
        { id: "no-file", name: "No file", category: "cozy" },
        "rain",
      ],
    });
    expect(manifest).toEqual({
      version: 3,
      baseUrl: "https://s.example/ambient",
      updatedAt: "2026-01-01",
      sounds: [{ ...rain, group: "rain", variantLabel: "X" }],
    });
    expect(normalizeAmbientManifest({ ...manifest, maxLayers: 6 })?.maxLayers).toBe(6);
  });

  it("keeps the built-in catalog for a manifest without sounds, else takes the manifest's", () => {
    const empty = normalizeAmbientManifest({
      version: 1,
      baseUrl: "https://s.example",
      sounds: [],
    });
    expect(ambientCatalogFrom(empty).sounds).toHaveLength(26);
    const one = normalizeAmbientManifest({
      version: 1,
      baseUrl: "https://s.example",
      sounds: [rain],
    });
    expect(ambientCatalogFrom(one)).toEqual({
      baseUrl: "https://s.example",
      maxLayers: 4,
      sounds: [rain],
    });
  });

  it("builds the built-in catalog over the sample server, or none", () => {
    expect(BUILT_IN_AMBIENT_SOUNDS[0]).toEqual({
      id: "rain-1",
      name: "Steady Rain",
      category: "nature",
      fileName: "rain-1.mp3",
      group: "rain",
      variantLabel: "Steady",
    });
    setAmbientSampleServer("https://samples.example/");
    expect(builtInAmbientCatalog().baseUrl).toBe("https://samples.example/ambient");
    setAmbientSampleServer("");
    expect(builtInAmbientCatalog()).toMatchObject({ baseUrl: "", maxLayers: 4 });
  });

  describe("refresh", () => {
    beforeEach(() => {
      initStorage(createStorage(new MemoryStore()));
      setConfigServiceUrl("https://config.example");
    });
    afterEach(() => {
      resetStorageForTests();
      setConfigServiceUrl("");
    });

    it("stores an accepted manifest and keeps it when a later one is rejected", async () => {
      const asked: string[] = [];
      const good = { version: 1, baseUrl: "https://s.example/", sounds: [rain] };
      expect(
        await refreshAmbientManifest(async (url) => {
          asked.push(url);
          return good;
        }),
      ).toBe(true);
      expect(asked).toEqual(["https://config.example/config/ambient.json"]);
      expect(await refreshAmbientManifest(async () => ({ version: 2, sounds: [] }))).toBe(false);
      expect(await refreshAmbientManifest(() => Promise.reject(new Error("offline")))).toBe(false);
      expect((await getStoredAmbientCatalog()).sounds).toEqual([rain]);
      await setStoredAmbientManifest(null);
      expect((await getStoredAmbientCatalog()).sounds).toHaveLength(26);
    });
  });
});
