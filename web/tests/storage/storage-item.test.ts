import { afterEach, describe, expect, it, vi } from "vitest";
import {
  createStorage,
  defineItem,
  initStorage,
  MemoryStore,
  resetStorageForTests,
  STORAGE_NOT_INITIALIZED,
} from "../../src/storage";

function setup() {
  const store = new MemoryStore();
  return { store, storage: createStorage(store) };
}

describe("storage items", () => {
  afterEach(() => resetStorageForTests());

  it("maps both areas onto one hushwave: key and leaves other keys alone", async () => {
    const { store, storage } = setup();
    await storage.defineItem("local:volume", { fallback: 0.7 }).setValue(0.3);
    expect(store.data.get("hushwave:volume")).toBe("0.3");
    expect(await storage.defineItem("sync:volume", { fallback: 0.7 }).getValue()).toBe(0.3);
    await storage.defineItem("plain", { fallback: 1 }).setValue(2);
    expect(store.data.get("plain")).toBe("2");
  });

  it("returns a private copy of the fallback for absent and unparseable values, but a stored null as null", async () => {
    const { store, storage } = setup();
    const item = storage.defineItem<string[]>("sync:list", { fallback: [] });
    const first = await item.getValue();
    first.push("x");
    expect(await item.getValue()).toEqual([]);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    store.data.set("hushwave:list", "{not json");
    expect(await item.getValue()).toEqual([]);
    expect(error).toHaveBeenCalledWith(
      '[storage] reading "hushwave:list" failed:',
      expect.any(SyntaxError),
    );
    error.mockRestore();
    store.data.set("hushwave:list", "null");
    expect(await item.getValue()).toBeNull();
  });

  it("calls watchers across areas in order, null after removal, and keeps going past a throwing one", async () => {
    const { storage } = setup();
    const log: unknown[] = [];
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    storage.defineItem("local:volume", { fallback: 0.7 }).watch((v) => log.push(["a", v]));
    storage.defineItem("local:volume", { fallback: 0.7 }).watch(() => {
      throw new Error("boom");
    });
    storage.defineItem("local:volume", { fallback: 0.7 }).watch((v) => log.push(["c", v]));
    const sync = storage.defineItem("sync:volume", { fallback: 0.7 });
    await sync.setValue(0.5);
    await sync.removeValue();
    expect(log).toEqual([
      ["a", 0.5],
      ["c", 0.5],
      ["a", null],
      ["c", null],
    ]);
    expect(error).toHaveBeenCalledWith(
      'Storage watcher error for key "hushwave:volume":',
      expect.any(Error),
    );
    expect(await sync.getValue()).toBe(0.7);
    error.mockRestore();
  });

  it("unwatching stops calls; a refused write rejects, keeps the old value and calls no watcher", async () => {
    const { store, storage } = setup();
    const item = storage.defineItem("local:isMuted", { fallback: false });
    const seen: unknown[] = [];
    const unwatch = item.watch((v) => seen.push(v));
    await item.setValue(true);
    unwatch();
    unwatch();
    await item.setValue(false);
    expect(seen).toEqual([true]);

    item.watch((v) => seen.push(v));
    store.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    await expect(item.setValue(true)).rejects.toThrow("QuotaExceededError");
    expect(await item.getValue()).toBe(false);
    expect(seen).toEqual([true]);
  });

  it("refuses use before initStorage with the guard text", () => {
    expect(() => defineItem("local:volume", { fallback: 0.7 })).toThrow(STORAGE_NOT_INITIALIZED);
    initStorage(createStorage(new MemoryStore()));
    expect(() => defineItem("local:volume", { fallback: 0.7 })).not.toThrow();
  });
});
