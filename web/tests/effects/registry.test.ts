import { describe, expect, it } from "vitest";
import { EFFECT_ROWS } from "../../src/app/views/effects/EffectsPanel";
import { EFFECT_KEYS } from "../../src/constants/effect-settings";
import {
  APPLY_ORDER,
  COVER_CHAIN,
  EFFECTS,
  LIVE_CHAIN,
  LIVE_TEXTURES,
} from "../../src/effects/registry";
import { WORKLET_MODULES } from "../../src/engine/audio-engine";

const count = (list: readonly string[], key: string) => list.filter((k) => k === key).length;

describe("effect registry", () => {
  it("declares every settings key exactly once, placed once in each chain", () => {
    expect(APPLY_ORDER).toHaveLength(EFFECT_KEYS.length);
    for (const key of EFFECT_KEYS) {
      expect(count(APPLY_ORDER, key), key).toBe(1);
      expect(count([...LIVE_CHAIN, ...LIVE_TEXTURES], key), key).toBe(1);
      const inCoverChain = typeof EFFECTS[key].cover === "number";
      expect(count(COVER_CHAIN, key), key).toBe(inCoverChain ? 1 : 0);
    }
  });

  // Two effects on one place would leave their order to the sort.
  it.each([
    ["live", LIVE_CHAIN.map((key) => EFFECTS[key].live)],
    ["cover", COVER_CHAIN.map((key) => EFFECTS[key].cover)],
  ])("numbers the %s chain 0, 1, 2, ... without a gap or a tie", (_chain, places) => {
    expect(places).toEqual(places.map((_, index) => index));
  });

  it.each([
    [
      "live chain",
      LIVE_CHAIN,
      [
        "lowPass",
        "highPass",
        "vocalCut",
        "tapeSaturation",
        "bitcrusher",
        "reverb",
        "chorus",
        "pitchWobble",
        "stereoDrift",
        "dropout",
        "slowdown",
      ],
    ],
    ["live textures", LIVE_TEXTURES, ["vinylCrackle"]],
    [
      "cover chain",
      COVER_CHAIN,
      [
        "lowPass",
        "highPass",
        "vocalCut",
        "tapeSaturation",
        "bitcrusher",
        "reverb",
        "chorus",
        "pitchWobble",
        "stereoDrift",
        "dropout",
      ],
    ],
    [
      "apply order",
      APPLY_ORDER,
      [
        "lowPass",
        "highPass",
        "tapeSaturation",
        "reverb",
        "bitcrusher",
        "chorus",
        "vinylCrackle",
        "pitchWobble",
        "stereoDrift",
        "dropout",
        "vocalCut",
        "slowdown",
      ],
    ],
    [
      "module registration",
      WORKLET_MODULES,
      [
        "waveshaper-processor.js",
        "convolver-processor.js",
        "bitcrusher-processor.js",
        "pitch-wobble-processor.js",
        "stereo-drift-processor.js",
        "dropout-processor.js",
        "vocal-cut-processor.js",
        "slowdown-processor.js",
        "output-tap-processor.js",
      ],
    ],
  ])("derives the %s", (_name, derived, expected) => {
    expect(derived).toEqual(expected);
  });

  it("gives the cover's slowdown as the playback rate and its crackle beside the chain", () => {
    expect([EFFECTS.slowdown.cover, EFFECTS.vinylCrackle.cover]).toEqual(["rate", "parallel"]);
  });

  it("labels the panel's rows in the record's order", () => {
    expect(EFFECT_ROWS.map((row) => `${row.key}=${row.label}`)).toEqual([
      "lowPass=Low-Pass",
      "highPass=High-Pass",
      "tapeSaturation=Tape Saturation",
      "reverb=Reverb",
      "bitcrusher=Bitcrusher",
      "chorus=Chorus",
      "vinylCrackle=Vinyl Crackle",
      "pitchWobble=Pitch Wobble",
      "stereoDrift=Stereo Drift",
      "dropout=Dropout",
      "slowdown=Slowdown",
      "vocalCut=Vocal Cut",
    ]);
  });
});
