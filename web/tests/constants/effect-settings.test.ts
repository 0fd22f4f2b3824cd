import { describe, expect, it } from "vitest";
import {
  allOff,
  clone,
  currentTimeSlot,
  defaultEffectSettings,
  EFFECT_KEYS,
  normalize,
  timeSlotForHour,
} from "../../src/constants/effect-settings";

describe("EffectSettings normalisation", () => {
  it.each([null, "x", 42, undefined, [1, 2]])(
    "gives an independent copy of the defaults for %j",
    (input) => {
      const a = normalize(input);
      expect(a).toEqual(defaultEffectSettings());
      a.lowPass.intensity = 1;
      a.equalizer.bands[0]!.gain = 5;
      expect(normalize(input)).toEqual(defaultEffectSettings());
    },
  );

  it("keeps the thirteen entries in the record's order", () => {
    const order = [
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
      "slowdown",
      "vocalCut",
    ];
    expect(EFFECT_KEYS).toEqual(order);
    expect(Object.keys(normalize({}))).toEqual([...order, "equalizer"]);
  });

  it.each([
    [150, 100],
    [-5, 0],
    ["50", 60],
    [Number.NaN, 60],
    [42.5, 42.5],
  ])("clamps or replaces intensity %j → %j", (given, expected) => {
    expect(normalize({ lowPass: { intensity: given } }).lowPass.intensity).toBe(expected);
  });

  it("fills partial entries, drops extra fields and passes any reverb profile through", () => {
    const n = normalize({
      chorus: { enabled: true, extra: 1 },
      reverb: { enabled: "yes" },
      dropout: "on",
      unknownEntry: { enabled: true },
    });
    expect(n.chorus).toEqual({ enabled: true, intensity: 35 });
    expect(n.reverb).toEqual({ enabled: false, intensity: 50, profile: "room" });
    expect(n.dropout).toEqual({ enabled: false, intensity: 20 });
    expect("unknownEntry" in n).toBe(false);
    expect(normalize({ reverb: { profile: "cathedral" } }).reverb.profile).toBe("cathedral");
  });

  it("normalises the equalizer band by band", () => {
    expect(normalize({}).equalizer).toEqual(defaultEffectSettings().equalizer);
    expect(normalize({ equalizer: false }).equalizer).toEqual(defaultEffectSettings().equalizer);
    const eq = normalize({
      equalizer: {
        enabled: true,
        bands: [{ freq: 100, gain: -20, q: 0 }, { gain: 3, q: 20 }, { gain: "loud" }],
      },
    }).equalizer;
    expect(eq.enabled).toBe(true);
    expect(eq.bands).toEqual([
      { freq: 90, gain: -12, q: 0.1 },
      { freq: 250, gain: 3, q: 10 },
      { freq: 1000, gain: 0, q: 1 },
      { freq: 3500, gain: 0, q: 1.1 },
      { freq: 9000, gain: 0, q: 0.8 },
    ]);
    expect(normalize({ equalizer: { enabled: 1, bands: "x" } }).equalizer).toEqual(
      defaultEffectSettings().equalizer,
    );
  });

  it("allOff switches every entry off and keeps intensities, profile and bands", () => {
    const record = normalize({
      reverb: { enabled: true, intensity: 77, profile: "hall" },
      bitcrusher: { enabled: true, intensity: 12 },
      equalizer: { enabled: true, bands: [{ gain: 6 }] },
    });
    const off = allOff(record);
    for (const key of EFFECT_KEYS) expect(off[key].enabled).toBe(false);
    expect(off.equalizer.enabled).toBe(false);
    expect(off.reverb).toEqual({ enabled: false, intensity: 77, profile: "hall" });
    expect(off.bitcrusher.intensity).toBe(12);
    expect(off.equalizer.bands[0]!.gain).toBe(6);
    expect(record.reverb.enabled).toBe(true);
  });

  it("clone is deep", () => {
    const record = normalize({});
    const copy = clone(record);
    copy.equalizer.bands[2]!.gain = 9;
    expect(record.equalizer.bands[2]!.gain).toBe(0);
  });
});

describe("time slots", () => {
  it.each([
    [5, "late-night"],
    [23, "late-night"],
    [0, "late-night"],
    [6, "morning"],
    [11, "morning"],
    [12, "afternoon"],
    [17, "afternoon"],
    [18, "evening"],
    [22, "evening"],
  ])("hour %i is %s", (hour, slot) => {
    expect(timeSlotForHour(hour)).toBe(slot);
    expect(currentTimeSlot(new Date(2026, 0, 1, hour, 30))).toBe(slot);
  });
});
