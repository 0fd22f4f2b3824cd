import { type EffectUnit, intensityFraction } from "./unit";

export interface FilterShape {
  type: BiquadFilterType;
  initial: { frequency: number; Q: number };
  /** Neutral parameters while switched off. */
  off(node: BiquadFilterNode): void;
  /** Parameters for an intensity fraction t in 0..1. */
  apply(node: BiquadFilterNode, t: number): void;
}

/** A single biquad switched off by neutral parameters rather than by a gain. */
export class FilterUnit implements EffectUnit {
  readonly node: BiquadFilterNode;
  private on = true;

  constructor(
    context: BaseAudioContext,
    private readonly shape: FilterShape,
  ) {
    this.node = new BiquadFilterNode(context, { type: shape.type, ...shape.initial });
  }

  get input(): AudioNode {
    return this.node;
  }

  get output(): AudioNode {
    return this.node;
  }

  get enabled(): boolean {
    return this.on;
  }

  // Switching on changes nothing by itself: the owner sets the intensity right after.
  set enabled(value: boolean) {
    this.on = value;
    if (!value) this.shape.off(this.node);
  }

  setIntensity(intensity: number): void {
    if (!this.on) return;
    this.shape.apply(this.node, intensityFraction(intensity));
  }
}
