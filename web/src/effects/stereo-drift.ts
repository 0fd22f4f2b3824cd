import { type ContextLike, WorkletUnit } from "./worklet-unit";

export function createStereoDrift(target: ContextLike): WorkletUnit {
  return new WorkletUnit(target, {
    processor: "stereo-drift-processor",
    neutral: { depth: 0 },
    map: (t) => ({ speed: 0.05 + 0.45 * t, depth: 0.4 * t }),
  });
}
