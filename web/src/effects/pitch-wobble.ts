import { type ContextLike, WorkletUnit } from "./worklet-unit";

export function createPitchWobble(target: ContextLike): WorkletUnit {
  return new WorkletUnit(target, {
    processor: "pitch-wobble-processor",
    neutral: { depth: 0 },
    map: (t) => ({ speed: 0.3 + 2.7 * t, depth: 20 * t }),
  });
}
