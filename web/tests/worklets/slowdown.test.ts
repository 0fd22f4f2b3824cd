import { describe, expect, it } from "vitest";
import { expectSameChannels, loadProcessor, signal } from "./worklet-shim";

const RING = 131072;

describe("slowdown", () => {
  it.each([1, 0.999])("at rate %d outputs exactly its input with no latency", async (rate) => {
    const left = signal(5000, (i) => Math.sin(i * 0.2));
    const right = signal(5000, (i) => Math.cos(i * 0.7));
    const out = (await loadProcessor("slowdown-processor"))
      .create()
      .render([left, right], { params: { rate } });
    expectSameChannels(out, [left, right]);
  });

  it("switched from 1 to 0.5 starts at the live signal and falls behind half a frame per frame", async () => {
    // A full ring of stale audio first: none of it may leak into the slowed output.
    const before = RING + 1000;
    const frames = before + 2000;
    const input = signal(frames, (i) => (i < before ? 1000 : i - before));
    const rate = signal(frames, (i) => (i < before ? 1 : 0.5));
    const [out] = (await loadProcessor("slowdown-processor"))
      .create()
      .render([input], { params: { rate } });
    // Frame j after the switch plays the input at position (j + 1) / 2, never past frame j.
    for (const j of [0, 1, 2, 3, 100, 1001, 1999]) {
      expect(out![before + j]).toBe(Math.min((j + 1) / 2, j));
    }
  });

  it("at rate 0.5 bounds the lag and jumps forward to 4096 frames behind", async () => {
    // On a ramp the output is the position read, so frame n's lag is n + 1 − output.
    const frames = 800000;
    const ramp = signal(frames, (i) => i);
    const [left, right] = (await loadProcessor("slowdown-processor"))
      .create()
      .render([ramp, ramp], { params: { rate: 0.5 } });
    expectSameChannels([right!], [left!]);
    const jumps: number[] = [];
    let maxLag = 0;
    for (let n = 1; n < frames; n++) {
      const lag = n + 1 - left![n]!;
      maxLag = Math.max(maxLag, lag);
      if (lag < n - left![n - 1]!) {
        jumps.push(n);
        expect(lag).toBe(4096);
      }
    }
    expect(maxLag).toBe(126976);
    expect(jumps).toEqual([253952, 253952 + 245761, 253952 + 2 * 245761]);
  });
});
