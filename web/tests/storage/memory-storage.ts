import { afterEach, beforeEach } from "vitest";
import { createStorage, initStorage, MemoryStore, resetStorageForTests } from "../../src/storage";

/** A fresh in-memory store behind the app's storage for each test; `stored` reads a key back as JSON. */
export function useMemoryStorage() {
  const fixture = {
    store: new MemoryStore(),
    stored: (name: string): unknown =>
      JSON.parse(fixture.store.getItem(`hushwave:${name}`) ?? "null"),
  };
  beforeEach(() => {
    fixture.store = new MemoryStore();
    initStorage(createStorage(fixture.store));
  });
  afterEach(() => resetStorageForTests());
  return fixture;
}
