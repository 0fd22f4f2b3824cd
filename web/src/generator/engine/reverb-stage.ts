import { reverbImpulse } from "./curves";
import { Tone } from "./tone";

/** An algorithmic reverb of fixed decay whose wet share blends in its response. */
export class ReverbStage {
  readonly input: InstanceType<typeof Tone.Gain>;
  readonly output: InstanceType<typeof Tone.Gain>;
  private readonly dry: InstanceType<typeof Tone.Gain>;
  private readonly wet: InstanceType<typeof Tone.Gain>;
  private readonly convolver: InstanceType<typeof Tone.Convolver>;

  constructor(context: BaseAudioContext, decay: number, wet = 0) {
    const [left, right] = reverbImpulse(context.sampleRate, decay);
    const response = context.createBuffer(2, left.length, context.sampleRate);
    response.copyToChannel(left, 0);
    response.copyToChannel(right, 1);
    this.input = new Tone.Gain(1);
    this.output = new Tone.Gain(1);
    this.dry = new Tone.Gain(1 - wet);
    this.wet = new Tone.Gain(wet);
    this.convolver = new Tone.Convolver({ url: new Tone.ToneAudioBuffer(response) });
    this.input.fan(this.dry, this.convolver);
    this.convolver.connect(this.wet);
    this.dry.connect(this.output);
    this.wet.connect(this.output);
  }

  setWet(wet: number, seconds: number): void {
    this.wet.gain.rampTo(wet, seconds);
    this.dry.gain.rampTo(1 - wet, seconds);
  }

  dispose(): void {
    for (const node of [this.input, this.dry, this.convolver, this.wet, this.output]) {
      node.dispose();
    }
  }
}
