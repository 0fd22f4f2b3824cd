import { describe, expect, it } from "vitest";
import { normalize } from "../../src/constants/effect-settings";
import { getBuiltInPreset } from "../../src/constants/presets";
import { defaultGenState } from "../../src/generator/gen-state";
import { resolveGeneration } from "../../src/generator/resolve-generation";
import { BUILT_IN_TEMPLATES } from "../../src/generator/templates";
import {
  chooseTemplate,
  pushSeedHistory,
  regenerateOptions,
  templateShortlist,
} from "../../src/generator/view-operations";

const stored = { drumKitOffset: 3, drumKitId: "soft-touch", keyToneOffset: 2, chordIndex: 9 };

describe("the generator view's operations", () => {
  it.each([
    [false, false, { drumKitOffset: 0, keyToneOffset: 0, chordIndex: 9 }],
    [true, false, { drumKitOffset: 3, drumKitId: "soft-touch", keyToneOffset: 0, chordIndex: 9 }],
    [false, true, { drumKitOffset: 0, keyToneOffset: 2, chordIndex: 9 }],
  ])("regenerates with kit lock %s and key tone lock %s", (lockDrumKit, lockKeyTone, expected) => {
    const state = { ...defaultGenState(1), lockDrumKit, lockKeyTone, generationOptions: stored };
    expect(regenerateOptions(state)).toEqual(expected);
  });

  it("with both locks off overrides the template's kit and key tone, unlike a fresh seed", () => {
    const state = defaultGenState(42);
    const regenerate = resolveGeneration("tokyo-rain", 42, regenerateOptions(state));
    expect(regenerate.options.drumKitOffset).toBe(0);
    expect(resolveGeneration("tokyo-rain", 42, {}).options.drumKitOffset).toBe(2);
  });

  it("remembers up to fifty seeds, never 0", () => {
    let history: number[] = [];
    for (let seed = 0; seed <= 60; seed++) history = pushSeedHistory(history, seed);
    expect(history).toHaveLength(50);
    expect(history[0]).toBe(11);
    expect(history.at(-1)).toBe(60);
  });

  it("shortlists current, favourites, featured, then the rest, ten at most, no repeats", () => {
    const many = [
      ...BUILT_IN_TEMPLATES,
      ...Array.from({ length: 8 }, (_, i) => ({ ...BUILT_IN_TEMPLATES[0]!, id: `extra-${i}` })),
    ];
    const list = templateShortlist(
      many,
      "jazz-corner",
      ["extra-5", "gone", "jazz-corner"],
      ["rainy-cafe"],
    ).map((t) => t.id);
    expect(list).toEqual([
      "jazz-corner",
      "extra-5",
      "rainy-cafe",
      "tokyo-rain",
      "midnight-study",
      "seaside-drift",
      "extra-0",
      "extra-1",
      "extra-2",
      "extra-3",
    ]);
  });

  it("choosing a template takes its genre, tempo and preset, and clears the options", () => {
    const state = { ...defaultGenState(42), generationOptions: stored, effectsPowerOn: false };
    const jazz = BUILT_IN_TEMPLATES.find((t) => t.id === "jazz-corner")!;
    const next = chooseTemplate(state, jazz);
    expect(next).toMatchObject({
      templateId: "jazz-corner",
      genre: "jazz-cafe",
      bpm: resolveGeneration("jazz-corner", 42).bpm,
      effectsPresetId: "lofi-jazz",
      effectsPowerOn: true,
      generationOptions: {},
      seed: 42,
    });
    expect(next.effectSettings).toEqual(normalize(getBuiltInPreset("lofi-jazz")!.settings));
  });
});
