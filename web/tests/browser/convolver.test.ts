import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Harness, startHarness } from "./harness";

type ConvolverModule = typeof import("../../src/effects/convolver");

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

interface Case {
  responseFrames: number;
  inputChannels: 1 | 2;
}

/**
 * Seeded noise through the built-in ConvolverNode and through the WebAssembly convolver, on
 * offline contexts with the same response; the largest difference and the built-in's peak.
 */
function compare({ responseFrames, inputChannels }: Case) {
  return h.page.evaluate(
    async ({ responseFrames, inputChannels }) => {
      const { createConvolver, CONVOLVER_MODULE } = await window.load<ConvolverModule>(
        "/src/effects/convolver.ts",
      );
      const rate = 48_000;
      const frames = rate;
      let state = 7;
      const random = () => {
        state = (state * 16_807) % 2_147_483_647;
        return state / 2_147_483_647 - 0.5;
      };
      const scratch = new OfflineAudioContext(2, 1, rate);
      const response = scratch.createBuffer(2, responseFrames, rate);
      for (let c = 0; c < 2; c++) {
        const data = response.getChannelData(c);
        for (let i = 0; i < data.length; i++) data[i] = random() * Math.exp(-i / (0.2 * rate));
      }
      const input = scratch.createBuffer(inputChannels, frames, rate);
      for (let c = 0; c < inputChannels; c++) {
        const data = input.getChannelData(c);
        // Bursts with silence between, so tails show on their own too.
        for (let i = 0; i < data.length; i++) data[i] = i % 12_000 < 3_000 ? random() : 0;
      }
      const render = async (worklet: boolean) => {
        const context = new OfflineAudioContext(2, frames, rate);
        await context.audioWorklet.addModule(`/worklets/${CONVOLVER_MODULE}`);
        const node = worklet
          ? createConvolver(context, response)
          : new ConvolverNode(context, { buffer: response });
        if (worklet && !(node instanceof AudioWorkletNode)) throw new Error("no worklet convolver");
        const source = new AudioBufferSourceNode(context, { buffer: input });
        source.connect(node).connect(context.destination);
        source.start();
        const rendered = await context.startRendering();
        return [rendered.getChannelData(0), rendered.getChannelData(1)];
      };
      const built = await render(false);
      const ours = await render(true);
      let peak = 0;
      let difference = 0;
      for (let c = 0; c < 2; c++) {
        for (let i = 0; i < frames; i++) {
          const a = built[c]?.[i] as number;
          peak = Math.max(peak, Math.abs(a));
          difference = Math.max(difference, Math.abs(a - (ours[c]?.[i] as number)));
        }
      }
      return { peak, difference };
    },
    { responseFrames, inputChannels },
  );
}

describe("the WebAssembly convolver", () => {
  // Response lengths off the 128-frame grid and long ones; mono input feeds both channels.
  it.each<Case>([
    { responseFrames: 1, inputChannels: 2 },
    { responseFrames: 1000, inputChannels: 2 },
    { responseFrames: 43_200, inputChannels: 2 },
    { responseFrames: 43_200, inputChannels: 1 },
  ])(
    "sounds as the built-in ConvolverNode: $responseFrames frames, $inputChannels channel(s) in",
    async (c) => {
      const { peak, difference } = await compare(c);
      expect(peak).toBeGreaterThan(1e-4);
      expect(difference).toBeLessThan(1e-5 * peak);
    },
  );
});
