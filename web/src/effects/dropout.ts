import { type ContextLike, WorkletUnit } from "./worklet-unit";

export function createDropout(target: ContextLike): WorkletUnit {
  return new WorkletUnit(target, {
    processor: "dropout-processor",
    neutral: { frequency: 0 },
    map: (t) => ({ frequency: 0.005 * t, duration: 0.05 * t }),
  });
}
