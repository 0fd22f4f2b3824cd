import { clamp, type EffectUnit, intensityFraction } from "./unit";

export class LowPassUnit implements EffectUnit {
  readonly node: BiquadFilterNode;
  private on = true;

  constructor(context: BaseAudioContext) {
    this.node = new BiquadFilterNode(context, { type: "lowpass", frequency: 2000, Q: 1 });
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
    if (!value) this.node.frequency.value = 20000;
  }

  setIntensity(intensity: number): void {
    if (!this.on) return;
    const t = intensityFraction(intensity);
    this.node.frequency.value = clamp(4000 - 3600 * t, 400, 4000);
    this.node.Q.value = 1 + 4 * t;
  }
}
