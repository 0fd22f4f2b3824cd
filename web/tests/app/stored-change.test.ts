import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRadioController, type RadioDeps } from "../../src/app/controllers/radio";
import { showAndStore } from "../../src/app/model/stored-change";
import { createStorage, MemoryStore } from "../../src/storage";

const refused = () => Promise.reject(new Error("quota exceeded"));

describe("a change the store refuses", () => {
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    error = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => error.mockRestore());

  it.each([
    { name: "a stored change stays", refuse: false, movesOn: false, shown: "next" },
    { name: "a refused change goes back", refuse: true, movesOn: false, shown: "before" },
    { name: "a refused change keeps a later one", refuse: true, movesOn: true, shown: "later" },
  ])("$name", async ({ refuse, movesOn, shown }) => {
    let value = "before";
    const view = { get: () => value, set: (next: string) => (value = next) };
    await showAndStore(
      view,
      "next",
      async () => {
        if (movesOn) value = "later";
        if (refuse) await refused();
      },
      "[test]",
      "storing",
    );
    expect(value).toBe(shown);
    expect(error.mock.calls).toEqual(refuse ? [["[test] storing failed:", expect.any(Error)]] : []);
  });

  it("a favourite the store refuses is taken back; the last played station is only logged", async () => {
    class Refusing extends MemoryStore {
      refuse = false;
      override setItem(key: string, value: string): void {
        if (this.refuse) throw new Error("quota exceeded");
        super.setItem(key, value);
      }
    }
    const store = new Refusing();
    const storage = createStorage(store);
    let listener: (record: { type: string; state?: unknown }) => void = () => {};
    const deps: RadioDeps = {
      dispatch: async () => undefined,
      listen: (l) => {
        listener = l;
        return () => {};
      },
      loadCatalog: async () => ({ stations: [], featuredStationIds: [] }),
      watchCatalog: () => () => {},
      listCustom: async () => [],
      watchCustom: () => () => {},
      toStation: () => {
        throw new Error("no custom stations here");
      },
      removeCustom: async () => {},
      favorites: storage.defineItem<string[]>("sync:favoriteStationIds", { fallback: [] }),
      lastPlayed: storage.defineItem<string | null>("local:lastPlayedStationId", {
        fallback: null,
      }),
    };
    const radio = createRadioController(deps);
    await radio.open();
    await radio.toggleFavorite("a");
    store.refuse = true;
    await radio.toggleFavorite("b");
    expect(radio.favorites.value).toEqual(["a"]);
    expect(store.getItem("hushwave:favoriteStationIds")).toBe('["a"]');
    expect(error).toHaveBeenCalledWith(
      "[radio] storing the favourite stations failed:",
      expect.any(Error),
    );

    listener({
      type: "STATE_UPDATE",
      state: { status: "playing", currentStationId: "b", volume: 0.7, isMuted: false },
    });
    await Promise.resolve();
    expect(radio.lastPlayed.value).toBe("b");
    expect(error).toHaveBeenCalledWith(
      "[radio] storing the last played station failed:",
      expect.any(Error),
    );
    radio.close();
  });
});
