import { describe, expect, it } from "vitest";
import { equalPowerCurves } from "../../src/engine/audio-engine";

describe("the crossfade's curves", () => {
  it("keep the summed power of two unrelated stations at one, from the old alone to the new alone", () => {
    const { fadeOut, fadeIn } = equalPowerCurves(64);
    expect([fadeOut[0], fadeIn[0], fadeOut[63], fadeIn[63]]).toEqual([1, 0, 0, 1]);
    for (let i = 0; i < 64; i++) {
      const out = fadeOut[i] ?? Number.NaN;
      const into = fadeIn[i] ?? Number.NaN;
      expect(out ** 2 + into ** 2).toBeCloseTo(1, 6);
      if (i > 0) {
        expect(out).toBeLessThan(fadeOut[i - 1] ?? 0);
        expect(into).toBeGreaterThan(fadeIn[i - 1] ?? 1);
      }
    }
  });
});
