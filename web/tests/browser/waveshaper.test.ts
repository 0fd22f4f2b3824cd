import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Harness, startHarness } from "./harness";

type WaveshaperModule = typeof import("../../src/effects/waveshaper");
type CurveModule = typeof import("../../src/worklets/waveshaper/saturation-curve");

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

interface Case {
  amount: number;
  /** Noise that stops: after a second, and the shaper goes on without input. */
  signal: "noise" | "sine" | "noise that stops";
  inputChannels: 1 | 2;
  /** When the amount is set: at the start, or changed from 0 before rendering or at a suspension. */
  change?: "before rendering" | "at a suspension";
}

/**
 * A signal through the built-in WaveShaperNode "4x" and through the WebAssembly shaper, on
 * offline contexts with the same curve; the largest difference and the built-in's peak.
 */
function compare(c: Case) {
  return h.page.evaluate(
    async ({ amount, signal, inputChannels, change }) => {
      const { createWaveshaper, setWaveshaperAmount, WAVESHAPER_MODULE } =
        await window.load<WaveshaperModule>("/src/effects/waveshaper.ts");
      const { CURVE_POINTS, writeSaturationCurve } = await window.load<CurveModule>(
        "/src/worklets/waveshaper/saturation-curve.ts",
      );
      const rate = 44_100;
      const frames = 3 * rate;
      // On a quantum, where an offline render can be suspended.
      const suspendAt = (128 * 700) / rate;
      let state = 11;
      const random = () => {
        state = (state * 16_807) % 2_147_483_647;
        return state / 2_147_483_647 - 0.5;
      };
      const scratch = new OfflineAudioContext(2, 1, rate);
      const length = signal === "noise that stops" ? rate : frames;
      const input = scratch.createBuffer(inputChannels, length, rate);
      for (let ch = 0; ch < inputChannels; ch++) {
        const data = input.getChannelData(ch);
        for (let i = 0; i < data.length; i++) {
          // Noise bursts with silence between; the sine overshoots ±1, where the curve is held.
          data[i] =
            signal === "sine"
              ? 1.6 * Math.sin((2 * Math.PI * (220 + 110 * ch) * i) / rate)
              : i % 10_000 < 4_000
                ? 2 * random()
                : 0;
        }
      }
      const start = change ? 0 : amount;
      const render = async (worklet: boolean, changing = true) => {
        const context = new OfflineAudioContext(2, frames, rate);
        await context.audioWorklet.addModule(`/worklets/${WAVESHAPER_MODULE}`);
        const node = worklet
          ? createWaveshaper(context, start)
          : new WaveShaperNode(context, {
              oversample: "4x",
              curve: writeSaturationCurve(start, new Float32Array(CURVE_POINTS)),
            });
        if (worklet && !(node instanceof AudioWorkletNode)) throw new Error("no worklet shaper");
        const source = new AudioBufferSourceNode(context, { buffer: input });
        source.connect(node).connect(context.destination);
        source.start();
        const set = () => {
          if (worklet) setWaveshaperAmount(node, amount);
          else
            (node as WaveShaperNode).curve = writeSaturationCurve(
              amount,
              new Float32Array(CURVE_POINTS),
            );
        };
        if (changing && change === "before rendering") set();
        if (changing && change === "at a suspension") {
          context.suspend(suspendAt).then(() => {
            set();
            context.resume();
          });
        }
        const rendered = await context.startRendering();
        return [rendered.getChannelData(0), rendered.getChannelData(1)];
      };
      const built = await render(false);
      const ours = await render(true);
      // What the change does to the built-in node's output, so a change neither render made fails.
      const unchanged = change ? await render(false, false) : built;
      let peak = 0;
      let difference = 0;
      let at = 0;
      let changed = 0;
      for (let ch = 0; ch < 2; ch++) {
        for (let i = 0; i < frames; i++) {
          const a = built[ch]?.[i] as number;
          peak = Math.max(peak, Math.abs(a));
          changed = Math.max(changed, Math.abs(a - (unchanged[ch]?.[i] as number)));
          const d = Math.abs(a - (ours[ch]?.[i] as number));
          if (d > difference) {
            difference = d;
            at = i;
          }
        }
      }
      return { peak, difference, at, changed };
    },
    { ...c, change: c.change ?? null },
  );
}

describe("the WebAssembly waveshaper", () => {
  it.each<Case>([
    { amount: 0.2, signal: "noise", inputChannels: 2 },
    { amount: 1, signal: "noise", inputChannels: 2 },
    { amount: 0.2, signal: "noise", inputChannels: 1 },
    { amount: 1, signal: "sine", inputChannels: 1 },
    { amount: 0, signal: "sine", inputChannels: 2 },
    // Silence through this curve is an offset, which the built-in node keeps giving. Mono: a
    // stereo source that stops turns mono, and the built-in node then starts its filters afresh.
    { amount: 1, signal: "noise that stops", inputChannels: 1 },
  ])(
    "sounds as the built-in WaveShaperNode 4x: amount $amount, $signal, $inputChannels channel(s) in",
    async (c) => {
      const { peak, difference, at } = await compare(c);
      expect(peak).toBeGreaterThan(0.1);
      expect(difference, `at frame ${at}`).toBeLessThan(1e-5 * peak);
    },
  );

  it.each<Case>([
    { amount: 1, signal: "noise", inputChannels: 2, change: "before rendering" },
    { amount: 0.6, signal: "sine", inputChannels: 2, change: "at a suspension" },
  ])("takes an amount set $change from that quantum on", async (c) => {
    const { peak, difference, at, changed } = await compare(c);
    expect(changed).toBeGreaterThan(0.1);
    expect(difference, `at frame ${at}`).toBeLessThan(1e-5 * peak);
  });
});
