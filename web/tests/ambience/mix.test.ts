import { describe, expect, it } from "vitest";
import { activeSound, buildAmbientCards } from "../../src/app/model/ambient-cards";
import { BUILT_IN_AMBIENT_SOUNDS } from "../../src/init-shared/ambient-catalog";
import {
  type AmbientState,
  normalizeAmbientState,
  setMasterVolume,
  toggleSound,
} from "../../src/init-shared/ambient-state";

const sounds = BUILT_IN_AMBIENT_SOUNDS;
const on = (state: AmbientState) => state.layers.filter((l) => l.enabled).map((l) => l.id);
const toggleAll = (ids: string[], state = normalizeAmbientState(null)) =>
  ids.reduce((s, id) => toggleSound(s, sounds, id, 4), state);

describe("ambience mix", () => {
  it("plays one sound of a group at a time", () => {
    const state = toggleAll(["rain-1", "rain-2"]);
    expect(on(state)).toEqual(["rain-2"]);
    expect(state.layers.find((l) => l.id === "rain-1")).toEqual({
      id: "rain-1",
      enabled: false,
      volume: 0.5,
    });
  });

  it("refuses a fifth layer until one is switched off", () => {
    const four = toggleAll(["rain-1", "fire-1", "wind", "vinyl"]);
    expect(toggleSound(four, sounds, "chimes", 4)).toBe(four);
    // A variant of a playing group replaces it, so it is no fifth layer.
    expect(on(toggleSound(four, sounds, "fire-2", 4))).toEqual([
      "rain-1",
      "wind",
      "vinyl",
      "fire-2",
    ]);
    const released = toggleSound(four, sounds, "wind", 4);
    expect(on(toggleSound(released, sounds, "chimes", 4))).toEqual([
      "rain-1",
      "fire-1",
      "vinyl",
      "chimes",
    ]);
  });

  it("reads a stored mix leniently: levels within 0 to 1, a non-list of layers as none", () => {
    expect(normalizeAmbientState({ masterVolume: 3, layers: "rain" })).toEqual({
      masterVolume: 1,
      layers: [],
    });
    expect(
      normalizeAmbientState({ layers: [{ id: "wind", enabled: true, volume: -1 }, { id: 4 }] }),
    ).toEqual({ masterVolume: 0.5, layers: [{ id: "wind", enabled: true, volume: 0 }] });
    expect(setMasterVolume(normalizeAmbientState(null), 0).masterVolume).toBe(0);
  });

  it("shows group cards in the order of their first sound, then the single sounds", () => {
    const cards = buildAmbientCards(sounds);
    expect(cards.map((c) => c.title)).toEqual([
      "Rain",
      "Fire",
      "Cafe",
      "Thunder",
      "Waves",
      "Birds",
      "Keyboard",
      "Wind",
      "Office",
      "Wind Chimes",
      "Vinyl Crackle",
      "Street",
      "Mall",
      "Kids Playing",
    ]);
    const rain = cards[0]!;
    expect(rain.hasVariants).toBe(true);
    expect(activeSound(rain, toggleAll(["rain-3"]))?.id).toBe("rain-3");
    expect(activeSound(rain, toggleAll(["wind"]))).toBeNull();
  });
});
