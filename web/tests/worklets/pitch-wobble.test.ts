import { describe, expect, it } from "vitest";
import { expectSameChannels, loadProcessor, signal } from "./worklet-shim";

describe("pitch wobble", () => {
  it.each([0.1, 5])("at depth 0 and speed %d passes its input unchanged", async (speed) => {
    const left = signal(1000, (i) => Math.sin(i * 0.1));
    const right = signal(1000, (i) => Math.cos(i * 0.3));
    const out = (await loadProcessor("pitch-wobble-processor"))
      .create()
      .render([left, right], { params: { depth: 0, speed } });
    expectSameChannels(out, [left, right]);
  });

  // [sample rate, speed (Hz, a number or one value per frame), depth (ms)]
  it.each<[number, number | ((i: number) => number), number]>([
    [48000, 2, 10],
    [44100, 5, 20],
    [48000, (i) => (i < 6000 ? 1 : 4.5), 12],
  ])("at %d Hz delays both channels by the same sine-swept amount", async (rate, speed, depth) => {
    // On a ramp the output value is the position read, so it shows the delay directly.
    const frames = 12000;
    const ramp = signal(frames, (i) => i);
    const double = signal(frames, (i) => 2 * i);
    const speeds = signal(frames, typeof speed === "number" ? () => speed : speed);
    const [outL, outR] = (await loadProcessor("pitch-wobble-processor", rate))
      .create()
      .render([ramp, double], {
        params: { speed: typeof speed === "number" ? speed : speeds, depth },
      });
    let phase = 0;
    let worst = 0;
    for (let i = 0; i < frames; i++) {
      const delay = ((depth * rate) / 1000) * (0.5 + 0.5 * Math.sin(2 * Math.PI * phase));
      phase += speeds[i]! / rate;
      if (i < 2000) continue;
      worst = Math.max(
        worst,
        Math.abs(outL![i]! - (i - delay)),
        Math.abs(outR![i]! / 2 - (i - delay)),
      );
    }
    expect(worst).toBeLessThan(0.01);
  });
});
