import { type EffectUnit, intensityFraction } from "./unit";

export class ChorusUnit implements EffectUnit {
  readonly input: GainNode;
  readonly output: GainNode;
  readonly dry: GainNode;
  readonly wet: GainNode;
  readonly delay1: DelayNode;
  readonly delay2: DelayNode;
  readonly lfo1: OscillatorNode;
  readonly lfo2: OscillatorNode;
  readonly depth1: GainNode;
  readonly depth2: GainNode;
  private on = true;
  private wetLevel = 0;
  private stopped = false;

  constructor(context: BaseAudioContext) {
    this.input = new GainNode(context);
    this.output = new GainNode(context);
    this.dry = new GainNode(context, { gain: 1 });
    this.wet = new GainNode(context, { gain: 0 });
    this.delay1 = new DelayNode(context, { maxDelayTime: 0.05, delayTime: 0.012 });
    this.delay2 = new DelayNode(context, { maxDelayTime: 0.05, delayTime: 0.018 });
    this.lfo1 = new OscillatorNode(context, { type: "sine", frequency: 0.5 });
    this.lfo2 = new OscillatorNode(context, { type: "sine", frequency: 0.7 });
    this.depth1 = new GainNode(context, { gain: 0 });
    this.depth2 = new GainNode(context, { gain: 0 });

    this.input.connect(this.dry);
    this.dry.connect(this.output);
    this.input.connect(this.delay1);
    this.input.connect(this.delay2);
    this.delay1.connect(this.wet);
    this.delay2.connect(this.wet);
    this.wet.connect(this.output);
    this.lfo1.connect(this.depth1);
    this.depth1.connect(this.delay1.delayTime);
    this.lfo2.connect(this.depth2);
    this.depth2.connect(this.delay2.delayTime);
    this.lfo1.start();
    this.lfo2.start();
  }

  get enabled(): boolean {
    return this.on;
  }

  // Switching on brings the wet level back; the modulation returns with the next setIntensity.
  set enabled(value: boolean) {
    this.on = value;
    if (value) {
      this.wet.gain.value = this.wetLevel;
      this.dry.gain.value = 1 - 0.5 * this.wetLevel;
    } else {
      this.wet.gain.value = 0;
      this.dry.gain.value = 1;
      this.depth1.gain.value = 0;
      this.depth2.gain.value = 0;
    }
  }

  setIntensity(intensity: number): void {
    if (!this.on) return;
    const t = intensityFraction(intensity);
    this.wetLevel = 0.6 * t;
    this.wet.gain.value = this.wetLevel;
    this.dry.gain.value = 1 - 0.5 * this.wetLevel;
    const depth = 0.003 * t;
    this.depth1.gain.value = depth;
    this.depth2.gain.value = 0.8 * depth;
    this.lfo1.frequency.value = 0.3 + 1.2 * t;
    this.lfo2.frequency.value = 0.5 + 1.0 * t;
  }

  destroy(): void {
    if (this.stopped) return;
    this.stopped = true;
    for (const lfo of [this.lfo1, this.lfo2]) {
      lfo.stop();
      lfo.disconnect();
    }
  }
}
