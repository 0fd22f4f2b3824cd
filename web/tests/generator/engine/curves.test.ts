import { describe, expect, it } from "vitest";
import {
  bitcrusherCurve,
  reverbImpulse,
  saturationCurve,
} from "../../../src/generator/engine/curves";

describe("shaping curves", () => {
  it("a 3-bit curve is a staircase of eighths from −1 to 1", () => {
    const curve = bitcrusherCurve(3);
    expect(curve.length).toBe(4096);
    expect(new Set(curve).size).toBe(17);
    expect([curve[0], curve[4095]]).toEqual([-1, 1]);
    expect([...curve].every((v) => Number.isInteger(v * 8))).toBe(true);
  });

  it("a 16-bit curve stays within a step of the input", () => {
    const curve = bitcrusherCurve(16);
    const worst = Math.max(...[...curve].map((v, n) => Math.abs(v - ((n / 4095) * 2 - 1))));
    expect(worst).toBeLessThanOrEqual(2 ** -16);
  });

  it("saturation follows tanh(1.5x) over 1024 points", () => {
    const curve = saturationCurve();
    expect(curve.length).toBe(1024);
    expect(curve[1023]).toBeCloseTo(Math.tanh(1.5), 6);
    expect(curve[0]).toBeCloseTo(-Math.tanh(1.5), 6);
  });
});

describe("reverb response", () => {
  const rate = 1000;
  const [left, right] = reverbImpulse(rate, 2, () => 1);

  it("is decay + 10 ms long and silent for the first 10 ms", () => {
    expect(left.length).toBe(2010);
    expect([...left.slice(0, 10)].every((v) => v === 0)).toBe(true);
    expect(left[10]).toBe(1);
    expect(right.length).toBe(left.length);
  });

  it("has decayed to −60 dB by the end and halfway lies between", () => {
    expect(left[2009]).toBeLessThan(0.0011);
    expect(left[1010]).toBeCloseTo(Math.sqrt(0.001), 3);
  });
});
