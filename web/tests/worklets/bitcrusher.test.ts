import { describe, expect, it } from "vitest";
import { loadProcessor, signal } from "./worklet-shim";

describe("bitcrusher", () => {
  it.each([
    [16, 0.25, 0.25],
    [16, 0.1, 6554 / 65536],
    [4, 0.1, 2 / 16],
    [4, -0.1, -2 / 16],
    // Halves round upward, also below zero.
    [4, 1.5 / 16, 2 / 16],
    [4, -1.5 / 16, -1 / 16],
    // A fractional depth is used as it is.
    [4.5, 0.1, Math.round(0.1 * 2 ** 4.5) / 2 ** 4.5],
  ])("at %d bits turns %d into %d", async (bitDepth, x, expected) => {
    const [out] = (await loadProcessor("bitcrusher-processor"))
      .create()
      .render([new Float32Array(4).fill(x)], { params: { bitDepth, sampleRateReduction: 1 } });
    expect(Array.from(out!)).toEqual(new Array(4).fill(Math.fround(expected)));
  });

  // Frames (within a quantum) at which a channel takes a new held value: on a ramp of distinct
  // values already on the 16-bit grid, those are the frames whose output equals their input.
  function updateFrames(input: Float32Array, output: Float32Array, from: number): number[] {
    const frames: number[] = [];
    for (let i = 0; i < 128; i++) if (output[from + i] === input[from + i]) frames.push(i);
    return frames;
  }

  it("shares one hold counter, so the right channel's holds are offset by the quantum length", async () => {
    const left = signal(512, (i) => (i + 1) / 65536);
    const right = signal(512, (i) => -(i + 1) / 65536);
    const [outL, outR] = (await loadProcessor("bitcrusher-processor"))
      .create()
      .render([left, right], { params: { bitDepth: 16, sampleRateReduction: 20 } });

    expect(updateFrames(left, outL!, 0)).toEqual([19, 39, 59, 79, 99, 119]);
    expect(updateFrames(right, outR!, 0)).toEqual([11, 31, 51, 71, 91, 111]);
    // Before its first update a channel holds 0; afterwards the last held sample.
    expect([outR![10], outR![12], outR![30]]).toEqual([0, right[11], right[11]]);
    for (let q = 1; q < 4; q++) {
      const l = updateFrames(left, outL!, 128 * q);
      const r = updateFrames(right, outR!, 128 * q);
      expect(l.length).toBeGreaterThanOrEqual(6);
      expect(r.map((i) => (i + 8) % 20)).toEqual(r.map(() => l[0]! % 20));
    }
  });

  it("counts a fractional hold as it is (1.5 updates on every second count)", async () => {
    const ramp = signal(128, (i) => (i + 1) / 65536);
    const [out] = (await loadProcessor("bitcrusher-processor"))
      .create()
      .render([ramp], { params: { bitDepth: 16, sampleRateReduction: 1.5 } });
    expect(updateFrames(ramp, out!, 0).slice(0, 4)).toEqual([1, 3, 5, 7]);
  });

  it("reads bit depth per frame when given one value per frame", async () => {
    const bitDepth = signal(256, (i) => (i < 128 + 5 ? 16 : 4));
    const [out] = (await loadProcessor("bitcrusher-processor"))
      .create()
      .render([new Float32Array(256).fill(0.1)], { params: { bitDepth, sampleRateReduction: 1 } });
    expect([out![132], out![133]]).toEqual([Math.fround(6554 / 65536), 0.125]);
  });
});
