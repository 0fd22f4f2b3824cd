import { clamp, type EffectUnit, intensityFraction } from "./unit";

export class HighPassUnit implements EffectUnit {
  readonly node: BiquadFilterNode;
  private on = true;

  constructor(context: BaseAudioContext) {
    this.node = new BiquadFilterNode(context, { type: "highpass", frequency: 20, Q: 0.7 });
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

  set enabled(value: boolean) {
    this.on = value;
    if (!value) {
      this.node.frequency.value = 20;
      this.node.Q.value = 0.7;
    }
  }

  setIntensity(intensity: number): void {
    if (!this.on) return;
    const t = intensityFraction(intensity);
    this.node.frequency.value = clamp(20 + 780 * t, 20, 800);
    this.node.Q.value = 0.7 + 2 * t;
  }
}
