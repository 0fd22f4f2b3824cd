import { saturationAmount } from "../worklets/waveshaper/saturation-curve";
import { type EffectUnit, intensityFraction } from "./unit";
import { retireProcessorNode } from "./wasm-processor";
import { createWaveshaper, setWaveshaperAmount } from "./waveshaper";

export interface SaturationStages {
  preToneGain: number;
  headBumpGain: number;
  preGain: number;
  postToneFrequency: number;
  postToneQ: number;
  postGain: number;
}

/**
 * Tone-stage values for a saturation amount of 0..1 (0 is neutral); the curve between them is
 * the shaper's (`writeSaturationCurve`).
 */
export function saturationStages(amount: number): SaturationStages {
  const a = saturationAmount(amount);
  if (a === 0) {
    return {
      preToneGain: 0,
      headBumpGain: 0,
      preGain: 1,
      postToneFrequency: 20000,
      postToneQ: 0.7,
      postGain: 1,
    };
  }
  return {
    preToneGain: -5 * a,
    headBumpGain: 3.5 * a,
    preGain: 1 + 0.85 * a,
    postToneFrequency: 18000 - 12000 * a,
    postToneQ: 0.7 + 0.6 * a,
    postGain: 1 / (1 + 0.55 * a),
  };
}

/**
 * Tone stages around a curve applied at four times the rate. Parked, the unit drops its shaper
 * (a processor would otherwise run every quantum) and unparked makes a fresh one.
 */
export class TapeSaturationUnit implements EffectUnit {
  readonly input: GainNode;
  readonly preTone: BiquadFilterNode;
  readonly headBump: BiquadFilterNode;
  readonly preGain: GainNode;
  readonly postTone: BiquadFilterNode;
  readonly postGain: GainNode;
  readonly output: GainNode;
  private readonly context: BaseAudioContext;
  private shaper: AudioNode | null = null;
  private on = true;
  private storedIntensity = 40;
  private amount = 0;

  /** `parked`: built for the live chain, which links a unit in only after `unpark`. */
  constructor(context: BaseAudioContext, parked = false) {
    this.context = context;
    this.input = new GainNode(context);
    this.preTone = new BiquadFilterNode(context, { type: "highshelf", frequency: 3200, gain: 0 });
    this.headBump = new BiquadFilterNode(context, { type: "lowshelf", frequency: 140, gain: 0 });
    this.preGain = new GainNode(context);
    this.postTone = new BiquadFilterNode(context, { type: "lowpass", frequency: 20000, Q: 0.7 });
    this.postGain = new GainNode(context);
    this.output = new GainNode(context);
    this.input.connect(this.preTone);
    this.preTone.connect(this.headBump);
    this.headBump.connect(this.preGain);
    this.postTone.connect(this.postGain);
    this.postGain.connect(this.output);
    this.apply(0);
    if (!parked) this.unpark();
  }

  /** The WebAssembly shaper, or a WaveShaperNode where its module is not loaded; null parked. */
  get waveshaper(): AudioNode | null {
    return this.shaper;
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

  park(): void {
    if (!this.shaper) return;
    this.preGain.disconnect(this.shaper);
    retireProcessorNode(this.shaper);
    this.shaper = null;
  }

  unpark(): void {
    if (this.shaper) return;
    this.shaper = createWaveshaper(this.context, this.amount);
    this.preGain.connect(this.shaper);
    this.shaper.connect(this.postTone);
  }

  private apply(amount: number): void {
    const stages = saturationStages(amount);
    this.amount = amount;
    if (this.shaper) setWaveshaperAmount(this.shaper, amount);
    this.preTone.gain.value = stages.preToneGain;
    this.headBump.gain.value = stages.headBumpGain;
    this.preGain.gain.value = stages.preGain;
    this.postTone.frequency.value = stages.postToneFrequency;
    this.postTone.Q.value = stages.postToneQ;
    this.postGain.gain.value = stages.postGain;
  }
}
