import { bitcrusherCurve, saturationCurve } from "./curves";
import { ReverbStage } from "./reverb-stage";
import { Tone } from "./tone";

type Gain = InstanceType<typeof Tone.Gain>;
type Filter = InstanceType<typeof Tone.Filter>;

const filter = (type: BiquadFilterType, frequency: number): Filter =>
  new Tone.Filter({ type, frequency, rolloff: -12 });

/** A voice's path into the mix: high-pass, low-pass, mute, level, reverb. */
export interface KeysTrack {
  input: Filter;
  highPass: Filter;
  lowPass: Filter;
  mute: Gain;
  gain: Gain;
  reverb: ReverbStage;
}

function keysTrack(context: BaseAudioContext, level: number, decay: number, to: Gain): KeysTrack {
  const highPass = filter("highpass", 20);
  const lowPass = filter("lowpass", 1000);
  const mute = new Tone.Gain(1);
  const gain = new Tone.Gain(level);
  const reverb = new ReverbStage(context, decay);
  highPass.chain(lowPass, mute, gain, reverb.input);
  reverb.output.connect(to);
  return { input: highPass, highPass, lowPass, mute, gain, reverb };
}

/** The generator's whole graph below the voices, built once per engine. */
export class MasterChain {
  readonly keysBus: Gain;
  readonly melody: KeysTrack;
  readonly chords: KeysTrack;
  readonly wobble: InstanceType<typeof Tone.Vibrato>;
  readonly wobbleSweep: InstanceType<typeof Tone.LFO>;
  readonly sidechain: Gain;
  readonly bassLowPass: Filter;
  readonly bassMute: Gain;
  readonly bassGain: Gain;
  readonly drumBus: Gain;
  readonly drumReverb: ReverbStage;
  readonly compressor: InstanceType<typeof Tone.Compressor>;
  readonly crushDry: Gain;
  readonly crusher: InstanceType<typeof Tone.WaveShaper>;
  readonly crushWet: Gain;
  readonly crushSum: Gain;
  readonly saturationDry: Gain;
  readonly saturator: InstanceType<typeof Tone.WaveShaper>;
  readonly saturationWet: Gain;
  readonly saturationSum: Gain;
  readonly eq: InstanceType<typeof Tone.EQ3>;
  readonly masterLowPass: Filter;
  readonly masterGain: Gain;
  readonly outputBus: Gain;
  readonly vinylGain: Gain;
  readonly noise: InstanceType<typeof Tone.Noise>;
  readonly noiseShelf: Filter;
  readonly noiseGain: Gain;
  private readonly nodes: { dispose(): unknown }[];

  constructor(context: BaseAudioContext) {
    this.keysBus = new Tone.Gain(1);
    this.melody = keysTrack(context, 0.85, 1.5, this.keysBus);
    this.chords = keysTrack(context, 0.75, 3.5, this.keysBus);
    this.wobble = new Tone.Vibrato({ maxDelay: 0.025, frequency: 1.2, depth: 0, wet: 1 });
    this.wobbleSweep = new Tone.LFO({ frequency: 0.2, min: 0.6, max: 1.3, type: "sine" });
    this.wobbleSweep.connect(this.wobble.frequency);
    this.sidechain = new Tone.Gain(1);
    this.keysBus.chain(this.wobble, this.sidechain);

    this.bassLowPass = filter("lowpass", 400);
    this.bassMute = new Tone.Gain(1);
    this.bassGain = new Tone.Gain(0.7);
    this.bassLowPass.chain(this.bassMute, this.bassGain, this.sidechain);

    this.compressor = new Tone.Compressor({
      threshold: -15,
      ratio: 7,
      attack: 0.003,
      release: 0.25,
    });
    this.drumBus = new Tone.Gain(1);
    this.drumReverb = new ReverbStage(context, 0.8);
    this.drumBus.connect(this.drumReverb.input);
    this.drumReverb.output.connect(this.compressor);
    this.sidechain.connect(this.compressor);

    this.crushDry = new Tone.Gain(1);
    this.crusher = new Tone.WaveShaper(bitcrusherCurve(16));
    this.crushWet = new Tone.Gain(0);
    this.crushSum = new Tone.Gain(1);
    this.compressor.fan(this.crushDry, this.crusher);
    this.crusher.connect(this.crushWet);
    this.crushDry.connect(this.crushSum);
    this.crushWet.connect(this.crushSum);

    this.saturationDry = new Tone.Gain(1);
    this.saturator = new Tone.WaveShaper(saturationCurve());
    this.saturationWet = new Tone.Gain(0);
    this.saturationSum = new Tone.Gain(1);
    this.crushSum.fan(this.saturationDry, this.saturator);
    this.saturator.connect(this.saturationWet);
    this.saturationDry.connect(this.saturationSum);
    this.saturationWet.connect(this.saturationSum);

    this.eq = new Tone.EQ3({ low: 0, mid: 0, high: 0, lowFrequency: 80, highFrequency: 12000 });
    this.masterLowPass = filter("lowpass", 2000);
    this.masterGain = new Tone.Gain(0.3);
    this.outputBus = new Tone.Gain(1);
    this.saturationSum.chain(this.eq, this.masterLowPass, this.masterGain, this.outputBus);
    this.outputBus.toDestination();

    this.vinylGain = new Tone.Gain(0);
    this.vinylGain.connect(this.masterGain);

    this.noise = new Tone.Noise("pink");
    this.noiseShelf = new Tone.Filter({ type: "lowshelf", frequency: 2000, gain: -6 });
    this.noiseGain = new Tone.Gain(0.015);
    this.noise.chain(this.noiseShelf, this.noiseGain, this.masterGain);

    this.wobbleSweep.start();

    this.nodes = [
      this.melody.highPass,
      this.melody.lowPass,
      this.melody.mute,
      this.melody.gain,
      this.melody.reverb,
      this.chords.highPass,
      this.chords.lowPass,
      this.chords.mute,
      this.chords.gain,
      this.chords.reverb,
      this.keysBus,
      this.wobbleSweep,
      this.wobble,
      this.sidechain,
      this.bassLowPass,
      this.bassMute,
      this.bassGain,
      this.drumBus,
      this.drumReverb,
      this.compressor,
      this.crushDry,
      this.crusher,
      this.crushWet,
      this.crushSum,
      this.saturationDry,
      this.saturator,
      this.saturationWet,
      this.saturationSum,
      this.eq,
      this.masterLowPass,
      this.masterGain,
      this.outputBus,
      this.vinylGain,
      this.noise,
      this.noiseShelf,
      this.noiseGain,
    ];
  }

  /** To this node, or back to the context's speakers. */
  connectOutput(node?: AudioNode | null): void {
    this.outputBus.disconnect();
    if (node) this.outputBus.connect(node);
    else this.outputBus.toDestination();
  }

  /** The kick pushes the keys and bass down for a moment; never raises. */
  duck(points: readonly { time: number; value: number }[]): void {
    const first = points[0];
    if (!first) return;
    try {
      const gain = this.sidechain.gain;
      gain.cancelScheduledValues(first.time);
      gain.setValueAtTime(first.value, first.time);
      for (const point of points.slice(1)) gain.linearRampToValueAtTime(point.value, point.time);
    } catch {
      // A missed duck only leaves the level where it was.
    }
  }

  setCrushBits(bits: number): void {
    this.crusher.curve = bitcrusherCurve(bits);
  }

  dispose(): void {
    for (const node of this.nodes) {
      try {
        node.dispose();
      } catch {
        // Released already.
      }
    }
  }
}
