import { reverbImpulse } from "./curves";
import { Tone } from "./tone";

type Gain = InstanceType<typeof Tone.Gain>;

/**
 * An algorithmic reverb of fixed decay whose wet share blends in its response. A dry stage costs
 * nothing: its response is rendered the first time it is made wet, and the convolver is fed only
 * while some of it is heard (with silence coming in, it stops working once its tail has passed).
 */
export class ReverbStage {
  readonly input: Gain;
  readonly output: Gain;
  private readonly dry: Gain;
  private readonly wet: Gain;
  private readonly send: Gain;
  private convolver: InstanceType<typeof Tone.Convolver> | null = null;

  constructor(
    private readonly context: BaseAudioContext,
    private readonly decay: number,
    wet = 0,
  ) {
    this.input = new Tone.Gain(1);
    this.output = new Tone.Gain(1);
    this.dry = new Tone.Gain(1 - wet);
    this.wet = new Tone.Gain(wet);
    this.send = new Tone.Gain(wet > 0 ? 1 : 0);
    this.input.fan(this.dry, this.send);
    this.dry.connect(this.output);
    this.wet.connect(this.output);
    if (wet > 0) this.ensureConvolver();
  }

  setWet(wet: number, seconds: number): void {
    if (wet > 0) this.ensureConvolver();
    this.wet.gain.rampTo(wet, seconds);
    this.dry.gain.rampTo(1 - wet, seconds);
    // The send closes only once the wet share has faded out.
    const send = this.send.gain;
    const now = this.send.now();
    send.cancelScheduledValues(now);
    send.setValueAtTime(wet > 0 ? 1 : 0, wet > 0 ? now : now + seconds);
  }

  private ensureConvolver(): void {
    if (this.convolver) return;
    const rate = this.context.sampleRate;
    const [left, right] = reverbImpulse(rate, this.decay);
    const response = this.context.createBuffer(2, left.length, rate);
    response.copyToChannel(left, 0);
    response.copyToChannel(right, 1);
    this.convolver = new Tone.Convolver({
      context: this.send.context,
      url: new Tone.ToneAudioBuffer(response),
    });
    this.send.chain(this.convolver, this.wet);
  }

  dispose(): void {
    for (const node of [this.input, this.dry, this.send, this.convolver, this.wet, this.output]) {
      node?.dispose();
    }
  }
}
