import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setStoredStationManifest } from "../../src/catalog";
import {
  addCustomStation,
  type CustomStation,
  customStationToStation,
  listCustomStations,
  removeCustomStation,
  resolveStation,
  watchCustomStations,
} from "../../src/stations";
import {
  createStorage,
  defineItem,
  initStorage,
  MemoryStore,
  resetStorageForTests,
} from "../../src/storage";

let store: MemoryStore;
beforeEach(() => {
  store = new MemoryStore();
  initStorage(createStorage(store));
});
afterEach(() => resetStorageForTests());

describe("custom station store", () => {
  it("stores trimmed entries oldest first with time-based ids, unique within one millisecond", async () => {
    const a = await addCustomStation("  Mine  ", " https://radio.test/a.mp3 ", 1000);
    const b = await addCustomStation("Other", "http://radio.test/b", 1000);
    expect(a).toEqual({
      id: "custom-station-1000",
      name: "Mine",
      streamUrl: "https://radio.test/a.mp3",
      createdAt: 1000,
    });
    expect(b.id).toBe("custom-station-1001");
    expect(JSON.parse(store.getItem("hushwave:customStations") ?? "[]")).toEqual([a, b]);
  });

  it("refuses the eleventh station and stores nothing", async () => {
    for (let i = 0; i < 10; i++) await addCustomStation(`S${i}`, "https://radio.test/s", i);
    const before = store.getItem("hushwave:customStations");
    await expect(addCustomStation("S10", "https://radio.test/s", 99)).rejects.toThrow(
      "Maximum of 10 custom stations reached",
    );
    expect(store.getItem("hushwave:customStations")).toBe(before);
    expect(await listCustomStations()).toHaveLength(10);
  });

  it.each([
    ["   ", "https://radio.test/a", "Name required"],
    ["A", "not a url", "Invalid URL format"],
    ["A", "ftp://radio.test/a", "URL must start with http:// or https://"],
    ["A", "javascript:alert(1)", "URL must start with http:// or https://"],
  ])("refuses name %j with address %j", async (name, url, message) => {
    await expect(addCustomStation(name, url)).rejects.toThrow(message);
    expect(store.data.size).toBe(0);
  });

  it("cuts a name to the input's 40 characters", async () => {
    expect((await addCustomStation("x".repeat(50), "https://r.test/")).name).toHaveLength(40);
  });

  it("removing the only station stores an empty list that watchers receive; unknown ids change nothing", async () => {
    const seen: CustomStation[][] = [];
    watchCustomStations((list) => seen.push(list));
    const only = await addCustomStation("Only", "https://radio.test/a", 5);
    await removeCustomStation("custom-station-404");
    await removeCustomStation(only.id);
    expect(store.getItem("hushwave:customStations")).toBe("[]");
    await defineItem("sync:customStations", { fallback: [] }).removeValue();
    expect(seen).toEqual([[only], [], []]);
  });

  it("reads a damaged stored list without failing", async () => {
    store.setItem(
      "hushwave:customStations",
      JSON.stringify([{ id: 1 }, null, { id: "a", name: "A", streamUrl: "https://a.test/" }]),
    );
    expect((await listCustomStations()).map((s) => s.id)).toEqual(["a"]);
    store.setItem("hushwave:customStations", "{}");
    expect(await listCustomStations()).toEqual([]);
  });
});

describe("station resolution", () => {
  it("turns a custom station into a Station without backup or adFree", () => {
    const station = customStationToStation({
      id: "custom-station-1",
      name: "Mine",
      streamUrl: "https://radio.test/a",
      createdAt: 1,
    });
    expect(station).toEqual({
      id: "custom-station-1",
      name: "Mine",
      genre: "custom",
      streamUrl: "https://radio.test/a",
      source: "custom",
    });
  });

  it("resolves catalog stations first, then custom ones, and honours the stored manifest", async () => {
    const mine = await addCustomStation("Mine", "https://radio.test/a", 7);
    await setStoredStationManifest({
      version: 1,
      additions: [],
      overrides: [{ id: "somafm-lush", disabled: true }],
    });
    expect((await resolveStation("somafm-fluid"))?.source).toBe("builtin");
    expect((await resolveStation(mine.id))?.source).toBe("custom");
    expect(await resolveStation("somafm-lush")).toBeUndefined();
  });
});
