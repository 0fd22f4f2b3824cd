import { describe, expect, it } from "vitest";
import { expectSameChannels, loadProcessor, signal } from "./worklet-shim";

const RATE = 48000;
const tone = (hz: number, sign = 1) =>
  signal(RATE / 4, (i) => sign * 0.5 * Math.sin((2 * Math.PI * hz * i) / RATE));

function rms(x: Float32Array, from: number): number {
  let sum = 0;
  for (let i = from; i < x.length; i++) sum += x[i]! ** 2;
  return Math.sqrt(sum / (x.length - from));
}

describe("vocal cut", () => {
  // [kind, frequency (Hz), lowest and highest output/input level at amount 1]
  it.each([
    ["centre", 1000, 0, 0.35],
    ["centre", 30, 0.75, 1.01],
    ["centre", 16000, 0.6, 1.01],
    ["side", 1000, 1, 1],
  ])("keeps a %s tone at %d Hz between %d and %d of its level", async (kind, hz, low, high) => {
    const left = tone(hz);
    const right = tone(hz, kind === "side" ? -1 : 1);
    const out = (await loadProcessor("vocal-cut-processor"))
      .create()
      .render([left, right], { params: { amount: 1 } });
    if (kind === "side") expectSameChannels(out, [left, right]);
    // Past the first 0.1 s, once the filters have settled.
    const ratio = rms(out[0]!, 4800) / rms(left, 4800);
    expect(ratio).toBeGreaterThanOrEqual(low);
    expect(ratio).toBeLessThanOrEqual(high);
    expectSameChannels([out[1]!], [kind === "side" ? right : out[0]!]);
  });

  it("reads band corners of 0 as 200 and 5000 Hz", async () => {
    const input = [tone(700), tone(900)];
    const loaded = await loadProcessor("vocal-cut-processor");
    const zeros = loaded
      .create()
      .render(input, { params: { amount: 0.7, lowFreq: 0, highFreq: 0 } });
    const defaults = loaded.create().render(input, { params: { amount: 0.7 } });
    expectSameChannels(zeros, defaults);
  });

  it("at amount 0 copies exactly and leaves the filter states where they were", async () => {
    const first = [tone(440), tone(660)];
    const next = [tone(1000), tone(1200)];
    const loaded = await loadProcessor("vocal-cut-processor");
    const used = loaded.create();
    expectSameChannels(used.render(first, { params: { amount: 0 } }), first);
    const after = used.render(next, { params: { amount: 1 } });
    expectSameChannels(after, loaded.create().render(next, { params: { amount: 1 } }));
  });

  it("copies a mono input whatever the amount", async () => {
    const mono = tone(1000);
    const out = (await loadProcessor("vocal-cut-processor"))
      .create()
      .render([mono], { params: { amount: 1 } });
    expectSameChannels(out, [mono]);
  });
});
