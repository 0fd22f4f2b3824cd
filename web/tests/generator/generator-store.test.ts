import { describe, expect, it } from "vitest";
import { normalize } from "../../src/constants/effect-settings";
import { getBuiltInPreset } from "../../src/constants/presets";
import {
  defaultGenState,
  type GenState,
  loadGenState,
  normalizeGenState,
  saveGenState,
} from "../../src/generator/gen-state";
import {
  deleteSavedSeed,
  listSavedSeeds,
  MAX_SAVED_SEEDS,
  markSeedPlayed,
  saveSeed,
  watchSavedSeeds,
} from "../../src/generator/saved-seeds";
import { NEUTRAL_SOUND_PARAMS, settingsToSoundParams } from "../../src/generator/sound-params";
import {
  getTemplateFavorites,
  toggleTemplateFavorite,
  watchTemplateFavorites,
} from "../../src/generator/template-favorites";
import { useMemoryStorage } from "../storage/memory-storage";

const storage = useMemoryStorage();
const { stored } = storage;

describe("the generator state", () => {
  it("defaults to tokyo-rain with the rainy-cafe preset and the seed's tempo", () => {
    const state = defaultGenState(42);
    expect(state).toMatchObject({
      templateId: "tokyo-rain",
      seed: 42,
      genre: "chillhop",
      bpm: 75,
      streamMode: false,
      lockDrumKit: false,
      lockKeyTone: false,
      effectsPresetId: "rainy-cafe",
      effectsPowerOn: true,
      generationOptions: {},
    });
    expect(state.effectSettings).toEqual(normalize(getBuiltInPreset("rainy-cafe")!.settings));
    expect(state.effects).toEqual(settingsToSoundParams(state.effectSettings, true));
  });

  it("repairs a damaged stored state", () => {
    const state = normalizeGenState(
      {
        templateId: "gone",
        genre: "jazz-cafe",
        seed: 12.7,
        bpm: "fast",
        lockDrumKit: "yes",
        lockKeyTone: true,
        effectsPowerOn: false,
        effects: { filterCutoff: 0.5, hiss: 0 },
        mixerLevels: { bass: 0, drums: 3, keys: "loud" },
        generationOptions: { chordIndex: 4, melodyIndex: "2", drumKitId: "soft-touch", x: 1 },
      },
      9,
    );
    expect(state.templateId).toBe("jazz-corner");
    expect(state.genre).toBe("jazz-cafe");
    expect(state.seed).toBe(12);
    expect(state.bpm).toBeGreaterThanOrEqual(82);
    expect(state.lockDrumKit).toBe(false);
    expect(state.lockKeyTone).toBe(true);
    expect(state.effectSettings.lowPass).toEqual({ enabled: true, intensity: 50 });
    expect(state.effects).toEqual(NEUTRAL_SOUND_PARAMS);
    expect(state.mixerLevels).toEqual({
      keys: 0.92,
      melody: 0.85,
      chords: 0.75,
      bass: 0,
      drums: 1,
      texture: 0.72,
    });
    expect(state.generationOptions).toEqual({ chordIndex: 4, drumKitId: "soft-touch" });
  });

  it("stores under local:genState, recomputing the sound parameters from the settings", async () => {
    expect((await loadGenState()).templateId).toBe("tokyo-rain");
    const state: GenState = {
      ...defaultGenState(3),
      effectSettings: normalize({ lowPass: { enabled: true, intensity: 100 } }),
      effects: NEUTRAL_SOUND_PARAMS,
    };
    await saveGenState(state);
    const saved = stored("genState") as GenState;
    expect(saved.seed).toBe(3);
    expect(saved.effects.filterCutoff).toBeCloseTo(0.15, 12);
    expect((await loadGenState()).effects.filterCutoff).toBeCloseTo(0.15, 12);
  });
});

describe("saved seeds", () => {
  it("prepends named seeds with their instruments and keeps fifty", async () => {
    const info = {
      palette: "Piano",
      melody: "piano",
      chords: "piano",
      bass: "bass-sub",
      drums: "x",
    };
    for (let i = 0; i < MAX_SAVED_SEEDS + 1; i++) {
      await saveSeed(defaultGenState(i), i === 50 ? info : null, 1000 + i);
    }
    const list = stored("savedGenSeeds") as { seed: number }[];
    expect(list).toHaveLength(50);
    expect(list[0]).toMatchObject({
      seed: 50,
      name: "Tokyo Rain 50",
      notes: "",
      instrumentInfo: info,
      id: "gen-seed-1050",
      createdAt: 1050,
      lastPlayedAt: null,
    });
    expect(list.at(-1)!.seed).toBe(1);
  });

  it("gives two saves in one millisecond different ids", async () => {
    const a = await saveSeed(defaultGenState(1), null, 5000);
    const b = await saveSeed(defaultGenState(2), null, 5000);
    expect(a.id).not.toBe(b.id);
    await deleteSavedSeed(a.id);
    expect((await listSavedSeeds()).map((s) => s.seed)).toEqual([2]);
  });

  it("lists the most recently played first and tells watchers", async () => {
    const heard: number[][] = [];
    const stop = watchSavedSeeds((seeds) => heard.push(seeds.map((s) => s.seed)));
    const first = await saveSeed(defaultGenState(1), null, 100);
    await saveSeed(defaultGenState(2), null, 200);
    await saveSeed(defaultGenState(3), null, 300);
    expect((await listSavedSeeds()).map((s) => s.seed)).toEqual([3, 2, 1]);
    await markSeedPlayed(first.id, 400);
    expect((await listSavedSeeds()).map((s) => s.seed)).toEqual([1, 3, 2]);
    stop();
    expect(heard.at(-1)).toEqual([1, 3, 2]);
  });

  it("completes stored seeds with missing fields and drops what is not a record", async () => {
    storage.store.setItem(
      "hushwave:savedGenSeeds",
      JSON.stringify([{ seed: 8, templateId: "midnight-study", createdAt: 9 }, 4, null]),
    );
    const [only, ...rest] = await listSavedSeeds();
    expect(rest).toEqual([]);
    expect(only).toMatchObject({
      seed: 8,
      genre: "lofi-hiphop",
      name: "Midnight Study 8",
      id: "gen-seed-9",
      instrumentInfo: null,
      lastPlayedAt: null,
    });
  });
});

describe("template favourites", () => {
  it("toggles ids under local:genFavoriteIds", async () => {
    const heard: string[][] = [];
    const stop = watchTemplateFavorites((ids) => heard.push(ids));
    await toggleTemplateFavorite("tokyo-rain");
    await toggleTemplateFavorite("jazz-corner");
    await toggleTemplateFavorite("tokyo-rain");
    stop();
    expect(await getTemplateFavorites()).toEqual(["jazz-corner"]);
    expect(stored("genFavoriteIds")).toEqual(["jazz-corner"]);
    expect(heard).toEqual([["tokyo-rain"], ["tokyo-rain", "jazz-corner"], ["jazz-corner"]]);
  });
});
