import { describe, expect, it } from "vitest";
import { saturationStages } from "../../src/effects/tape-saturation";
import { CURVE_POINTS, writeSaturationCurve } from "../../src/worklets/waveshaper/saturation-curve";

const curveOf = (amount: number) => writeSaturationCurve(amount, new Float32Array(CURVE_POINTS));

describe("tape saturation curve and tone stages", () => {
  it("is a straight line with flat tone stages at amount 0", () => {
    const s = saturationStages(0);
    const curve = curveOf(0);
    expect(curve).toHaveLength(256);
    expect(curve[0]).toBe(-1);
    expect(curve[255]).toBe(1);
    expect(curve[128]).toBeCloseTo(0.0039, 4);
    expect(s).toMatchObject({ preToneGain: 0, headBumpGain: 0, preGain: 1, postGain: 1 });
    expect(s).toMatchObject({ postToneFrequency: 20000, postToneQ: 0.7 });
  });

  it("has the full-amount stage values", () => {
    const s = saturationStages(1);
    const expected = {
      preToneGain: -5,
      headBumpGain: 3.5,
      preGain: 1.85,
      postToneFrequency: 6000,
      postToneQ: 1.3,
      postGain: 1 / 1.55,
    };
    for (const [key, value] of Object.entries(expected)) {
      expect(s[key as keyof typeof expected], key).toBeCloseTo(value, 9);
    }
    // drive 6: full scale maps to tanh(6), where the bias term vanishes.
    expect(curveOf(1)[255]).toBeCloseTo(Math.tanh(6), 6);
  });

  it.each([0.3, 0.7, 1])(
    "at amount %d rises monotonically and leans positive (even harmonics)",
    (a) => {
      const curve = curveOf(a);
      for (let n = 1; n < 256; n++) expect(curve[n]!).toBeGreaterThan(curve[n - 1]!);
      // Asymmetric: f(x) + f(-x) > 0 wherever |x| < 1.
      for (let n = 1; n < 255; n++) expect(curve[n]! + curve[255 - n]!).toBeGreaterThan(0);
    },
  );
});
