import { FilterUnit } from "./filter-unit";
import { clamp } from "./unit";

export class HighPassUnit extends FilterUnit {
  constructor(context: BaseAudioContext) {
    super(context, {
      type: "highpass",
      initial: { frequency: 20, Q: 0.7 },
      off: (node) => {
        node.frequency.value = 20;
        node.Q.value = 0.7;
      },
      apply: (node, t) => {
        node.frequency.value = clamp(20 + 780 * t, 20, 800);
        node.Q.value = 0.7 + 2 * t;
      },
    });
  }
}
