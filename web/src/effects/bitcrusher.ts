import { type ContextLike, WorkletUnit } from "./worklet-unit";

export function createBitcrusher(target: ContextLike): WorkletUnit {
  return new WorkletUnit(target, {
    processor: "bitcrusher-processor",
    neutral: { bitDepth: 16, sampleRateReduction: 1 },
    map: (t) => ({ bitDepth: 16 - 12 * t, sampleRateReduction: 1 + 19 * t }),
  });
}
