import { describe, expect, it } from "vitest";
import { defaultEffectSettings } from "../../src/constants/effect-settings";
import { getBuiltInPreset } from "../../src/constants/presets";
import { coverPlan, scaledLength, slowdownRate } from "../../src/upload/cover-plan";
import { RenderCache } from "../../src/upload/render-cache";
import { renderKey } from "../../src/upload/render-key";

function withSlowdown(enabled: boolean, intensity: number) {
  const settings = defaultEffectSettings();
  settings.slowdown = { enabled, intensity };
  return settings;
}

describe("slowdown as a rate and as a time-stretch tempo", () => {
  it.each([
    [true, 0, 1],
    [true, 35, 0.825],
    [true, 50, 0.75],
    [true, 100, 0.5],
    [true, 150, 0.5],
    [false, 80, 1],
  ])("enabled %s at %d gives %d", (enabled, intensity, rate) => {
    expect(slowdownRate(withSlowdown(enabled, intensity))).toBeCloseTo(rate, 10);
  });

  it.each([
    [44100, 0.825, 53455],
    [44100, 0.75, 58800],
    [3, 1, 3],
  ])("lengthens %d frames at rate %d to %d", (frames, rate, length) => {
    expect(scaledLength(frames, rate)).toBe(length);
  });

  it("time-stretches with the preset's slowdown and renders without it", () => {
    const preset = getBuiltInPreset("lofi-cover");
    expect(preset?.settings.slowdown.enabled).toBe(true);
    const stretch = coverPlan("time-stretch");
    expect(stretch.stretchTempo).toBeCloseTo(
      1 - (preset?.settings.slowdown.intensity ?? 0) / 200,
      10,
    );
    expect(stretch.settings.slowdown.enabled).toBe(false);
    expect(stretch.settings.reverb).toEqual(preset?.settings.reverb);
    const classic = coverPlan("classic");
    expect(classic.stretchTempo).toBeNull();
    expect(classic.settings.slowdown.enabled).toBe(true);
  });
});

describe("render keys", () => {
  it("name the style in cover mode whatever the settings", () => {
    const a = defaultEffectSettings();
    const b = withSlowdown(true, 90);
    expect(renderKey("cover", "classic", a, true)).toBe("cover:classic");
    expect(renderKey("cover", "time-stretch", b, false)).toBe("cover:time-stretch");
  });

  it("make a Quick FX render stale when a setting or the power changes", () => {
    const settings = defaultEffectSettings();
    const key = renderKey("quick-fx", "classic", settings, true);
    expect(key).toBe(`quick-fx:${JSON.stringify(settings)}:true`);
    const moved = defaultEffectSettings();
    moved.lowPass.intensity += 1;
    expect(renderKey("quick-fx", "classic", moved, true)).not.toBe(key);
    expect(renderKey("quick-fx", "classic", settings, false)).toBe(
      `quick-fx:${JSON.stringify(settings)}:false`,
    );
  });
});

describe("render cache", () => {
  it("evicts the first added key when a sixth arrives", () => {
    const cache = new RenderCache<number>();
    for (const n of [1, 2, 3, 4, 5]) cache.set(`k${n}`, n);
    expect(cache.keys()).toEqual(["k1", "k2", "k3", "k4", "k5"]);
    cache.set("k6", 6);
    expect(cache.has("k1")).toBe(false);
    expect(cache.keys()).toEqual(["k2", "k3", "k4", "k5", "k6"]);
  });

  it("keeps five when a held key is stored again", () => {
    const cache = new RenderCache<number>();
    for (const n of [1, 2, 3, 4, 5]) cache.set(`k${n}`, n);
    cache.set("k1", 10);
    expect(cache.keys()).toHaveLength(5);
    expect(cache.get("k1")).toBe(10);
  });
});
