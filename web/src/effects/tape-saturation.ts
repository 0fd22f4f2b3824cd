import { type EffectUnit, intensityFraction } from "./unit";

export const CURVE_POINTS = 256;

export interface SaturationStages {
  curve: Float32Array<ArrayBuffer>;
  preToneGain: number;
  headBumpGain: number;
  preGain: number;
  postToneFrequency: number;
  postToneQ: number;
  postGain: number;
}

/** Curve and tone-stage values for a saturation amount of 0..1 (0 is neutral). */
export function saturationStages(amount: number): SaturationStages {
  const a = Math.min(1, Math.max(0, Number.isNaN(amount) ? 0 : amount));
  const curve = new Float32Array(CURVE_POINTS);
  const drive = 1 + 5 * a;
  const bias = 0.18 * a;
  for (let n = 0; n < CURVE_POINTS; n++) {
    const x = (n / (CURVE_POINTS - 1)) * 2 - 1;
    // The bias term makes the curve asymmetric, which adds even harmonics.
    curve[n] = a === 0 ? x : Math.tanh((x + bias * (1 - x * x)) * drive);
  }
  if (a === 0) {
    return {
      curve,
      preToneGain: 0,
      headBumpGain: 0,
      preGain: 1,
      postToneFrequency: 20000,
      postToneQ: 0.7,
      postGain: 1,
    };
  }
  return {
    curve,
    preToneGain: -5 * a,
    headBumpGain: 3.5 * a,
    preGain: 1 + 0.85 * a,
    postToneFrequency: 18000 - 12000 * a,
    postToneQ: 0.7 + 0.6 * a,
    postGain: 1 / (1 + 0.55 * a),
  };
}

export class TapeSaturationUnit implements EffectUnit {
  readonly input: GainNode;
  readonly preTone: BiquadFilterNode;
  readonly headBump: BiquadFilterNode;
  readonly preGain: GainNode;
  readonly waveshaper: WaveShaperNode;
  readonly postTone: BiquadFilterNode;
  readonly postGain: GainNode;
  readonly output: GainNode;
  private on = true;
  private storedIntensity = 40;

  constructor(context: BaseAudioContext) {
    this.input = new GainNode(context);
    this.preTone = new BiquadFilterNode(context, { type: "highshelf", frequency: 3200, gain: 0 });
    this.headBump = new BiquadFilterNode(context, { type: "lowshelf", frequency: 140, gain: 0 });
    this.preGain = new GainNode(context);
    this.waveshaper = new WaveShaperNode(context, { oversample: "4x" });
    this.postTone = new BiquadFilterNode(context, { type: "lowpass", frequency: 20000, Q: 0.7 });
    this.postGain = new GainNode(context);
    this.output = new GainNode(context);
    this.input.connect(this.preTone);
    this.preTone.connect(this.headBump);
    this.headBump.connect(this.preGain);
    this.preGain.connect(this.waveshaper);
    this.waveshaper.connect(this.postTone);
    this.postTone.connect(this.postGain);
    this.postGain.connect(this.output);
    this.apply(0);
  }

  get enabled(): boolean {
    return this.on;
  }

  set enabled(value: boolean) {
    this.on = value;
    this.apply(value ? intensityFraction(this.storedIntensity) : 0);
  }

  /** Remembered while off, so switching on uses the intensity set before. */
  setIntensity(intensity: number): void {
    this.storedIntensity = intensity;
    if (this.on) this.apply(intensityFraction(intensity));
  }

  private apply(amount: number): void {
    const stages = saturationStages(amount);
    this.waveshaper.curve = stages.curve;
    this.preTone.gain.value = stages.preToneGain;
    this.headBump.gain.value = stages.headBumpGain;
    this.preGain.gain.value = stages.preGain;
    this.postTone.frequency.value = stages.postToneFrequency;
    this.postTone.Q.value = stages.postToneQ;
    this.postGain.gain.value = stages.postGain;
  }
}
