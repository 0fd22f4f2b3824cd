import { type ContextLike, WorkletUnit } from "./worklet-unit";

export function createVocalCut(target: ContextLike): WorkletUnit {
  return new WorkletUnit(target, {
    processor: "vocal-cut-processor",
    neutral: { amount: 0 },
    map: (t) => ({ amount: t, lowFreq: 300 - 150 * t, highFreq: 3000 + 3000 * t }),
  });
}
