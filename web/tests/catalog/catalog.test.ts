import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ALL_STATIONS,
  buildStationCatalog,
  DEFAULT_FEATURED_STATION_IDS,
  getFeaturedStationsFromStations,
  getStationByIdFromStations,
  getStationManifestUrl,
  getStationsByGenreFromStations,
  getStoredStationCatalog,
  normalizeStationManifest,
  refreshStationManifest,
  type StationCatalog,
  setStoredStationManifest,
  watchStationCatalog,
} from "../../src/catalog";
import { setConfigServiceUrl } from "../../src/constants/config-service";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

const addition = (extra: Record<string, unknown> = {}) => ({
  id: "new-station",
  name: "New",
  genre: "ambient",
  streamUrl: "https://example.test/new.mp3",
  ...extra,
});

const build = (manifest: Record<string, unknown>) => {
  const normalized = normalizeStationManifest({ version: 1, ...manifest });
  if (!normalized) throw new Error("manifest rejected");
  return buildStationCatalog(normalized);
};

const ids = (catalog: StationCatalog) => catalog.stations.map((s) => s.id);

describe("station manifest normalisation", () => {
  it.each([
    ["no version", { additions: [] }],
    ["a text version", { version: "2" }],
    ["null", null],
    ["an array", [{ version: 1 }]],
    ["a number", 3],
  ])("rejects %s", (_label, document) => {
    expect(normalizeStationManifest(document)).toBeNull();
  });

  it("keeps valid parts element by element and drops the rest", () => {
    const manifest = normalizeStationManifest({
      version: 3,
      updatedAt: 17,
      featuredStationIds: ["somafm-lush", 4, null, "x"],
      additions: [
        addition({ extra: "dropped", adFree: "yes", backupUrl: 5 }),
        addition({ id: 7 }),
        addition({ genre: "jazz" }),
        addition({ name: undefined }),
        addition({ streamUrl: "javascript:alert(1)" }),
        addition({ streamUrl: "file:///etc/passwd" }),
        "not an object",
      ],
      overrides: [{ id: "somafm-lush", disabled: "true" }, { name: "no id" }, ["somafm-fluid"]],
    });
    expect(manifest).toEqual({
      version: 3,
      featuredStationIds: ["somafm-lush", "x"],
      additions: [{ ...addition(), source: "builtin" }],
      overrides: [{ id: "somafm-lush" }],
    });
  });

  it("gives empty lists for non-list additions and overrides and no featured list", () => {
    expect(
      normalizeStationManifest({
        version: 1,
        additions: {},
        overrides: "x",
        featuredStationIds: "a",
      }),
    ).toEqual({ version: 1, additions: [], overrides: [] });
  });
});

describe("building the catalog", () => {
  it("is the thirty built-in stations with the default featured ids without a manifest", () => {
    const catalog = buildStationCatalog(null);
    expect(catalog.stations).toHaveLength(30);
    expect(new Set(ids(catalog)).size).toBe(30);
    expect(catalog.stations.every((s) => s.source === "builtin")).toBe(true);
    expect(catalog.featuredStationIds).toEqual(DEFAULT_FEATURED_STATION_IDS);
  });

  it("replaces a built-in station in place and appends a new one", () => {
    const catalog = build({
      additions: [addition(), addition({ id: "somafm-lush", name: "Lush 2" })],
    });
    expect(ids(catalog)).toEqual([...ALL_STATIONS.map((s) => s.id), "new-station"]);
    expect(catalog.stations[6]).toMatchObject({ id: "somafm-lush", name: "Lush 2" });
    expect(catalog.stations[6]?.backupUrl).toBeUndefined();
    expect(catalog.stations.at(-1)?.source).toBe("builtin");
  });

  it("withdraws a disabled station from the list and from the featured ids", () => {
    const catalog = build({ overrides: [{ id: "somafm-fluid", disabled: true }] });
    expect(ids(catalog)).not.toContain("somafm-fluid");
    expect(catalog.stations).toHaveLength(29);
    expect(catalog.featuredStationIds).toEqual(DEFAULT_FEATURED_STATION_IDS.slice(1));
  });

  it.each([
    ["an unknown id changes nothing", { id: "nope", name: "X" }, {}],
    ["an empty name keeps the old one", { id: "somafm-lush", name: "" }, {}],
    ["an empty backup clears it", { id: "somafm-lush", backupUrl: "" }, { backupUrl: undefined }],
    ["adFree false is applied", { id: "somafm-lush", adFree: false }, { adFree: false }],
    [
      "name, genre and stream replace",
      { id: "somafm-lush", name: "L", genre: "jazz", streamUrl: "https://a.test/s" },
      { name: "L", genre: "jazz", streamUrl: "https://a.test/s" },
    ],
    ["an unsafe stream is ignored", { id: "somafm-lush", streamUrl: "data:audio/mp3,x" }, {}],
  ])("override: %s", (_label, override, change) => {
    const catalog = build({ overrides: [override] });
    const before = { ...ALL_STATIONS.find((s) => s.id === "somafm-lush") };
    expect(catalog.stations.find((s) => s.id === "somafm-lush")).toEqual({ ...before, ...change });
    expect(catalog.stations).toHaveLength(30);
  });

  it("applies overrides to added stations too", () => {
    const catalog = build({
      additions: [addition()],
      overrides: [{ id: "new-station", disabled: true }],
    });
    expect(ids(catalog)).not.toContain("new-station");
  });

  it.each([
    [
      ["nope", "somafm-lush", "somafm-fluid", "somafm-lush"],
      ["somafm-lush", "somafm-fluid"],
    ],
    [[], []],
    [undefined, DEFAULT_FEATURED_STATION_IDS],
  ])("featured %j gives %j", (featured, expected) => {
    expect(build({ featuredStationIds: featured }).featuredStationIds).toEqual(expected);
  });
});

describe("station lookups", () => {
  const { stations } = buildStationCatalog(null);
  const custom = [{ ...addition({ id: "somafm-lush", name: "Mine" }), source: "custom" as const }];

  it("finds an id in the first list before the second", () => {
    expect(getStationByIdFromStations(stations, "somafm-lush", custom)?.name).toBe("SomaFM Lush");
    expect(getStationByIdFromStations([], "somafm-lush", custom)?.name).toBe("Mine");
    expect(getStationByIdFromStations(stations, "none", custom)).toBeUndefined();
  });

  it("selects by genre in list order and featured ids in their order, skipping unknown ones", () => {
    expect(getStationsByGenreFromStations(stations, "synthwave").map((s) => s.id)).toEqual([
      "nightride-chillsynth",
      "nightride-nightride",
    ]);
    expect(
      getFeaturedStationsFromStations(stations, ["somafm-lush", "x", "somafm-fluid"]).map(
        (s) => s.id,
      ),
    ).toEqual(["somafm-lush", "somafm-fluid"]);
    expect(getFeaturedStationsFromStations(stations)).toHaveLength(7);
  });
});

describe("stored manifest and refresh", () => {
  let store: MemoryStore;
  beforeEach(() => {
    store = new MemoryStore();
    initStorage(createStorage(store));
  });
  afterEach(() => {
    resetStorageForTests();
    setConfigServiceUrl("");
    vi.useRealTimers();
  });

  it("notifies watchers with the rebuilt catalog, and the default one after removal", async () => {
    const seen: StationCatalog[] = [];
    const unwatch = watchStationCatalog((catalog) => seen.push(catalog));
    await setStoredStationManifest({
      version: 1,
      additions: [],
      overrides: [{ id: "somafm-fluid", disabled: true }],
    });
    expect(ids(await getStoredStationCatalog())).not.toContain("somafm-fluid");
    await setStoredStationManifest(null);
    unwatch();
    expect(seen.map((c) => c.stations.length)).toEqual([29, 30]);
    expect(store.data.has("hushwave:stationManifest")).toBe(false);
  });

  it("reads a damaged stored manifest as none", async () => {
    store.setItem("hushwave:stationManifest", JSON.stringify({ version: "x", additions: 5 }));
    expect((await getStoredStationCatalog()).stations).toHaveLength(30);
  });

  it("stays disabled while the service address is empty", async () => {
    const fetchJson = vi.fn(async () => ({ version: 1 }));
    expect(getStationManifestUrl()).toBe("");
    expect(await refreshStationManifest(fetchJson)).toBe(false);
    expect(fetchJson).not.toHaveBeenCalled();
  });

  it.each([
    ["a rejected fetch", () => Promise.reject(new Error("HTTP 500"))],
    ["a document without version", async () => ({ additions: [addition()] })],
    ["a body that is not an object", async () => "<html>"],
  ])("keeps the stored manifest after %s", async (_label, answer) => {
    await setStoredStationManifest({
      version: 1,
      additions: [{ ...addition(), source: "builtin" }],
      overrides: [],
    });
    setConfigServiceUrl("https://config.test/");
    expect(await refreshStationManifest(answer)).toBe(false);
    expect(ids(await getStoredStationCatalog())).toContain("new-station");
  });

  it("fetches the stations document, stores the accepted manifest and notifies", async () => {
    setConfigServiceUrl("https://config.test/");
    const fetchJson = vi.fn(async () => ({ version: 2, additions: [addition()] }));
    const seen: number[] = [];
    watchStationCatalog((c) => seen.push(c.stations.length));
    expect(await refreshStationManifest(fetchJson)).toBe(true);
    expect(fetchJson).toHaveBeenCalledWith(
      "https://config.test/config/stations.json",
      expect.objectContaining({ timeoutMs: 8000 }),
    );
    expect(seen).toEqual([31]);
  });

  it("abandons a server that answers after 8000 ms and aborts its request", async () => {
    vi.useFakeTimers();
    setConfigServiceUrl("https://config.test");
    let signal: AbortSignal | undefined;
    const slow = (_url: string, options?: { signal: AbortSignal }) => {
      signal = options?.signal;
      return new Promise((resolve) => setTimeout(() => resolve({ version: 9 }), 9000));
    };
    const result = refreshStationManifest(slow);
    await vi.advanceTimersByTimeAsync(7999);
    expect(signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toBe(false);
    expect(signal?.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(store.data.has("hushwave:stationManifest")).toBe(false);
  });
});
