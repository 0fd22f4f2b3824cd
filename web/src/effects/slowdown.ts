import { type ContextLike, WorkletUnit } from "./worklet-unit";

export function createSlowdown(target: ContextLike): WorkletUnit {
  return new WorkletUnit(target, {
    processor: "slowdown-processor",
    neutral: { rate: 1 },
    map: (t) => ({ rate: 1 - 0.5 * t }),
    // Always stereo out: a mono source comes out on both channels.
    options: { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2] },
  });
}
