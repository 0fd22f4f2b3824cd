import { expect, it } from "vitest";
import { normalizationScale } from "../../src/effects/convolver";

it.each([
  // RMS 0.5 over both channels at 44.1 kHz: −58 dB over the power.
  {
    channels: [
      [0.5, -0.5],
      [0.5, 0.5],
    ],
    rate: 44_100,
    scale: 10 ** (-58 / 20) / 0.5,
  },
  // The rate scales it, and a silent response is held at the minimum power.
  {
    channels: [
      [0.5, -0.5],
      [0.5, 0.5],
    ],
    rate: 88_200,
    scale: 10 ** (-58 / 20),
  },
  {
    channels: [
      [0, 0],
      [0, 0],
    ],
    rate: 44_100,
    scale: 10 ** (-58 / 20) / 0.000125,
  },
])("normalises a response as the engines' ConvolverNode does", ({ channels, rate, scale }) => {
  const arrays = channels.map((c) => Float32Array.from(c));
  expect(normalizationScale(arrays, rate)).toBeCloseTo(scale, 6);
});
