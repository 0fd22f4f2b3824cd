import { describe, expect, it } from "vitest";
import { loadProcessor, signal } from "./worklet-shim";

const ones = (frames: number) => new Float32Array(frames).fill(1);

describe("stereo drift", () => {
  it.each([0.1, 0.4, 0.5])("at depth %d moves each gain between 1 and 1 − depth", async (depth) => {
    // Two seconds at 1 Hz: both channels pass through their whole range.
    const out = (await loadProcessor("stereo-drift-processor"))
      .create()
      .render([ones(96000), ones(96000)], { params: { speed: 1, depth } });
    for (const channel of out) {
      const min = Math.min(...channel);
      const max = Math.max(...channel);
      expect(min).toBeGreaterThanOrEqual(1 - depth - 1e-6);
      expect(min).toBeLessThan(1 - depth + 1e-3);
      expect(max).toBeLessThanOrEqual(1);
      expect(max).toBeGreaterThan(1 - 1e-3);
    }
  });

  it("starts the right channel 0.7π ahead and runs it 1.3 times faster", async () => {
    const [left, right] = (await loadProcessor("stereo-drift-processor"))
      .create()
      .render([ones(48000), ones(48000)], { params: { speed: 0.5, depth: 0.4 } });
    const gain = (phase: number) => 1 - 0.4 * (0.5 + 0.5 * Math.sin(phase));
    for (const i of [0, 1000, 30000, 47999]) {
      const step = (2 * Math.PI * 0.5 * i) / 48000;
      expect(left![i]).toBeCloseTo(gain(step), 5);
      expect(right![i]).toBeCloseTo(gain(0.7 * Math.PI + 1.3 * step), 5);
    }
  });

  it("reads speed 0 as 0.1 Hz and drifts a mono input separately on each side", async () => {
    const mono = signal(20000, (i) => Math.sin(i / 50));
    const loaded = await loadProcessor("stereo-drift-processor");
    const zero = loaded
      .create()
      .render([mono], { params: { speed: 0, depth: 0.5 }, outputChannels: 2 });
    const tenth = loaded
      .create()
      .render([mono], { params: { speed: 0.1, depth: 0.5 }, outputChannels: 2 });
    const gap = (a: Float32Array[], b: Float32Array[]) =>
      Math.max(
        ...a.map((channel, c) => Math.max(...channel.map((x, i) => Math.abs(x - b[c]![i]!)))),
      );
    const fifth = loaded
      .create()
      .render([mono], { params: { speed: 0.2, depth: 0.5 }, outputChannels: 2 });
    expect(gap(zero, tenth)).toBeLessThan(1e-6);
    expect(gap(zero, fifth)).toBeGreaterThan(0.01);
    expect(gap([zero[0]!], [zero[1]!])).toBeGreaterThan(0.01);
  });
});
