import { describe, expect, it } from "vitest";
import { defaultEffectSettings, EFFECT_KEYS, normalize } from "../../src/constants/effect-settings";
import {
  NEUTRAL_SOUND_PARAMS,
  settingsToSoundParams,
  soundParamsToSettings,
} from "../../src/generator/sound-params";

const on = (intensity: number) => ({ enabled: true, intensity });

describe("EffectSettings and the generator's sound parameters", () => {
  it("every effect off, or power off, gives the neutral set", () => {
    expect(settingsToSoundParams(defaultEffectSettings(), true)).toEqual(NEUTRAL_SOUND_PARAMS);
    const busy = normalize({ lowPass: on(80), reverb: on(60), bitcrusher: on(90) });
    expect(settingsToSoundParams(busy, false)).toEqual(NEUTRAL_SOUND_PARAMS);
  });

  it.each([
    ["low-pass 100", { lowPass: on(100) }, { filterCutoff: 0.15 }],
    ["high-pass alone cannot open past 1", { highPass: on(100) }, { filterCutoff: 1 }],
    ["tape saturation 50", { tapeSaturation: on(50) }, { vinyl: 0.06, crush: 0.04, hiss: 0.21 }],
    ["chorus 100", { chorus: on(100) }, { reverb: 0.12, wobble: 0.24 }],
    [
      "everything at 100 clamps to 0..1",
      Object.fromEntries(EFFECT_KEYS.map((k) => [k, on(100)])),
      { filterCutoff: 0.05, reverb: 0.94, vinyl: 0.97, wobble: 1, crush: 1, hiss: 0.88 },
    ],
    ["an entry that is off counts 0", { reverb: { enabled: false, intensity: 100 } }, {}],
  ])("%s", (_, settings, changes) => {
    const params = settingsToSoundParams(settings, true);
    const expected = { ...NEUTRAL_SOUND_PARAMS, ...changes };
    for (const [key, value] of Object.entries(expected)) {
      expect(params[key as keyof typeof params]).toBeCloseTo(value, 10);
    }
  });

  it.each([
    [
      "the engine's defaults",
      { filterCutoff: 0.2, reverb: 0.05, vinyl: 0.15, wobble: 0.1, crush: 0, hiss: 0.35 },
      {
        lowPass: on(80),
        reverb: on(5),
        vinylCrackle: on(15),
        pitchWobble: on(10),
        tapeSaturation: on(25),
        bitcrusher: { enabled: false, intensity: 0 },
      },
    ],
    [
      "hiss 0.05: tape saturation on at intensity 0",
      { filterCutoff: 1, reverb: 0, vinyl: 0, wobble: 0, crush: 0, hiss: 0.05 },
      { tapeSaturation: on(0), lowPass: { enabled: false, intensity: 0 } },
    ],
    [
      "out-of-range values clamp",
      { filterCutoff: -1, reverb: 2, vinyl: 0, wobble: 0, crush: 0.5, hiss: 0 },
      {
        lowPass: on(100),
        reverb: on(100),
        bitcrusher: on(50),
        tapeSaturation: { enabled: false, intensity: 0 },
      },
    ],
  ])("settings from %s", (_, params, entries) => {
    const settings = soundParamsToSettings(params);
    expect(settings).toMatchObject(entries);
    expect(settings.chorus).toEqual(defaultEffectSettings().chorus);
    expect(settings.reverb.profile).toBe("room");
  });
});
