import { FilterUnit } from "./filter-unit";
import { clamp } from "./unit";

export class LowPassUnit extends FilterUnit {
  constructor(context: BaseAudioContext) {
    super(context, {
      type: "lowpass",
      initial: { frequency: 2000, Q: 1 },
      off: (node) => {
        node.frequency.value = 20000;
      },
      apply: (node, t) => {
        node.frequency.value = clamp(4000 - 3600 * t, 400, 4000);
        node.Q.value = 1 + 4 * t;
      },
    });
  }
}
