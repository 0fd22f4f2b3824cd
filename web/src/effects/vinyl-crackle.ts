import { crackleChannel, hissChannel, type Random, rumbleChannel } from "./crackle-texture";
import { intensityFraction } from "./unit";

interface Layer {
  seconds: number;
  gain: number;
  channel: (length: number, sampleRate: number, random: Random) => Float32Array<ArrayBuffer>;
  filters: (context: BaseAudioContext) => BiquadFilterNode[];
}

// Loop lengths 11, 13 and 17 s are coprime, so the sum repeats only after 2431 s.
const LAYERS: readonly Layer[] = [
  {
    seconds: 11,
    gain: 0.45,
    channel: (length, _rate, random) => hissChannel(length, random),
    filters: (context) => [
      new BiquadFilterNode(context, { type: "highpass", frequency: 1400 }),
      new BiquadFilterNode(context, { type: "lowpass", frequency: 7000 }),
    ],
  },
  {
    seconds: 13,
    gain: 0.9,
    channel: (length, _rate, random) => crackleChannel(length, random),
    filters: (context) => [
      new BiquadFilterNode(context, { type: "bandpass", frequency: 2600, Q: 1.1 }),
    ],
  },
  {
    seconds: 17,
    gain: 0.15,
    channel: rumbleChannel,
    filters: (context) => [new BiquadFilterNode(context, { type: "lowpass", frequency: 110 })],
  },
];

export type CrackleSource = "loading" | "sample" | "synthetic" | "destroyed";

/**
 * The vinyl-crackle texture: a looping recorded sample when one loads from `samplePath`, else the
 * synthetic three-layer texture. Only an output; silent until a source runs and while off.
 */
export class VinylCrackleUnit {
  readonly output: GainNode;
  /** Settles once the sample or the synthetic texture runs (or the unit was destroyed first). */
  readonly ready: Promise<void>;
  private readonly context: BaseAudioContext;
  private readonly random: Random;
  private on = true;
  private storedIntensity = 30;
  private sources: AudioBufferSourceNode[] = [];
  private nodes: AudioNode[] = [];
  private state: CrackleSource = "loading";

  constructor(context: BaseAudioContext, samplePath?: string | null, random: Random = Math.random) {
    this.context = context;
    this.random = random;
    this.output = new GainNode(context, { gain: 0 });
    if (samplePath) {
      this.ready = this.loadSample(samplePath);
    } else {
      this.buildSynthetic();
      this.ready = Promise.resolve();
    }
  }

  /** Which texture sounds; "loading" until the sample load returns. */
  get source(): CrackleSource {
    return this.state;
  }

  get enabled(): boolean {
    return this.on;
  }

  set enabled(value: boolean) {
    this.on = value;
    this.output.gain.value = value ? 0.5 * intensityFraction(this.storedIntensity) : 0;
  }

  /** Remembered while off, so switching on uses the intensity set before. */
  setIntensity(intensity: number): void {
    this.storedIntensity = intensity;
    if (this.on) this.output.gain.value = 0.5 * intensityFraction(intensity);
  }

  destroy(): void {
    this.state = "destroyed";
    for (const source of this.sources) {
      source.stop();
      source.disconnect();
    }
    for (const node of this.nodes) node.disconnect();
    this.sources = [];
    this.nodes = [];
  }

  private async loadSample(path: string): Promise<void> {
    let buffer: AudioBuffer;
    try {
      const response = await fetch(path);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      buffer = await this.context.decodeAudioData(await response.arrayBuffer());
    } catch {
      // Any failure (network, missing file, undecodable data) selects the synthetic texture.
      if (this.state === "loading") this.buildSynthetic();
      return;
    }
    // A unit destroyed while its sample loaded must not start a source nobody will stop.
    if (this.state !== "loading") return;
    this.state = "sample";
    this.startLoop(buffer, this.output);
  }

  private buildSynthetic(): void {
    this.state = "synthetic";
    const rate = this.context.sampleRate;
    for (const layer of LAYERS) {
      const length = Math.round(layer.seconds * rate);
      const buffer = this.context.createBuffer(2, length, rate);
      for (let channel = 0; channel < 2; channel++) {
        buffer.copyToChannel(layer.channel(length, rate, this.random), channel);
      }
      const filters = layer.filters(this.context);
      const gain = new GainNode(this.context, { gain: layer.gain });
      const chain: AudioNode[] = [...filters, gain];
      for (let i = 0; i + 1 < chain.length; i++) chain[i]?.connect(chain[i + 1] as AudioNode);
      gain.connect(this.output);
      this.nodes.push(...chain);
      this.startLoop(buffer, chain[0] as AudioNode);
    }
  }

  private startLoop(buffer: AudioBuffer, destination: AudioNode): void {
    const source = new AudioBufferSourceNode(this.context, { buffer, loop: true });
    source.connect(destination);
    source.start();
    this.sources.push(source);
  }
}
