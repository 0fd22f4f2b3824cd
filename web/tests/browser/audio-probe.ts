// Browser-side measuring helpers, loaded into the page with window.load("/tests/browser/audio-probe.ts").
import { createBitcrusher } from "../../src/effects/bitcrusher";
import { ChorusUnit } from "../../src/effects/chorus";
import { createDropout } from "../../src/effects/dropout";
import { HighPassUnit } from "../../src/effects/high-pass";
import { LowPassUnit } from "../../src/effects/low-pass";
import { createPitchWobble } from "../../src/effects/pitch-wobble";
import { ReverbUnit } from "../../src/effects/reverb";
import { createSlowdown } from "../../src/effects/slowdown";
import { createStereoDrift } from "../../src/effects/stereo-drift";
import { TapeSaturationUnit } from "../../src/effects/tape-saturation";
import { VinylCrackleUnit } from "../../src/effects/vinyl-crackle";
import { createVocalCut } from "../../src/effects/vocal-cut";
import { AudioEngine } from "../../src/engine/audio-engine";

export const RATE = 48000;

/** Every processor module, registered on a context the way the engine does. */
export const WORKLETS = [
  "bitcrusher-processor",
  "pitch-wobble-processor",
  "stereo-drift-processor",
  "dropout-processor",
  "vocal-cut-processor",
  "slowdown-processor",
  "output-tap-processor",
  "convolver-processor",
  "waveshaper-processor",
];

export async function offlineContext(seconds: number, channels = 2): Promise<OfflineAudioContext> {
  const context = new OfflineAudioContext(channels, Math.round(seconds * RATE), RATE);
  for (const name of WORKLETS) await context.audioWorklet.addModule(`/worklets/${name}.js`);
  return context;
}

/** A stereo source: left and right each a sine of the given frequency and amplitude (0 = silent). */
export function stereoSine(
  context: BaseAudioContext,
  left: { frequency: number; amplitude: number },
  right = left,
): AudioNode {
  const merger = new ChannelMergerNode(context, { numberOfInputs: 2 });
  [left, right].forEach((side, index) => {
    const osc = new OscillatorNode(context, { frequency: side.frequency || 1 });
    const gain = new GainNode(context, { gain: side.frequency ? side.amplitude : 0 });
    osc.connect(gain).connect(merger, 0, index);
    osc.start();
  });
  return merger;
}

export function constant(context: BaseAudioContext, value = 1): AudioNode {
  const source = new ConstantSourceNode(context, { offset: value });
  source.start();
  // Up-mix to two channels so stereo units see a stereo signal.
  const merger = new ChannelMergerNode(context, { numberOfInputs: 2 });
  source.connect(merger, 0, 0);
  source.connect(merger, 0, 1);
  return merger;
}

export function impulse(context: BaseAudioContext): AudioNode {
  const buffer = context.createBuffer(2, 1, context.sampleRate);
  buffer.getChannelData(0)[0] = 1;
  buffer.getChannelData(1)[0] = 1;
  const source = new AudioBufferSourceNode(context, { buffer });
  source.start();
  return source;
}

export async function render(context: OfflineAudioContext): Promise<Float32Array[]> {
  const buffer = await context.startRendering();
  return Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
}

export function rms(samples: Float32Array, from = 0, to = samples.length): number {
  let sum = 0;
  for (let i = from; i < to; i++) sum += (samples[i] ?? 0) ** 2;
  return Math.sqrt(sum / Math.max(1, to - from));
}

/** Amplitude of one frequency in samples[from..to) (Goertzel), as a sine's peak amplitude. */
export function toneAmplitude(
  samples: Float32Array,
  frequency: number,
  from = 0,
  to = samples.length,
  rate = RATE,
): number {
  const n = to - from;
  const w = (2 * Math.PI * frequency) / rate;
  let re = 0;
  let im = 0;
  for (let i = 0; i < n; i++) {
    const x = samples[from + i] ?? 0;
    re += x * Math.cos(w * i);
    im -= x * Math.sin(w * i);
  }
  return (2 * Math.hypot(re, im)) / n;
}

export const db = (ratio: number): number => 20 * Math.log10(Math.max(ratio, 1e-12));

export function maxAbsDiff(a: Float32Array, b: Float32Array, from = 0, to = a.length): number {
  let max = 0;
  for (let i = from; i < to; i++) max = Math.max(max, Math.abs((a[i] ?? 0) - (b[i] ?? 0)));
  return max;
}

/**
 * Waits for the first item in `items` (up to `firstMs`), then until no new one arrives for
 * `quietMs`: worklet messages land late, the first of them later still on a busy machine.
 */
export async function settle(
  items: { length: number },
  quietMs = 200,
  firstMs = 5000,
): Promise<void> {
  const deadline = performance.now() + firstMs;
  while (items.length === 0 && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  let last = -1;
  while (items.length !== last) {
    last = items.length;
    await new Promise((resolve) => setTimeout(resolve, quietMs));
  }
}

const UNITS = {
  lowPass: (c: BaseAudioContext) => new LowPassUnit(c),
  highPass: (c: BaseAudioContext) => new HighPassUnit(c),
  tapeSaturation: (c: BaseAudioContext) => new TapeSaturationUnit(c),
  chorus: (c: BaseAudioContext) => new ChorusUnit(c),
  vinylCrackle: (c: BaseAudioContext) => new VinylCrackleUnit(c, null),
  reverb: (c: BaseAudioContext) => new ReverbUnit(c),
  bitcrusher: createBitcrusher,
  pitchWobble: createPitchWobble,
  stereoDrift: createStereoDrift,
  dropout: createDropout,
  slowdown: createSlowdown,
  vocalCut: createVocalCut,
};

export type UnitName = keyof typeof UNITS;
export type Unit = ReturnType<(typeof UNITS)[UnitName]>;
/** "on", "off", an intensity, or a raw write to a processor parameter. */
export type Step = "on" | "off" | number | ["poke", string, number];

export function buildUnit(name: UnitName, context: BaseAudioContext, steps: Step[] = []): Unit {
  const unit = UNITS[name](context);
  for (const step of steps) {
    if (step === "on" || step === "off") unit.enabled = step === "on";
    else if (Array.isArray(step)) {
      const param = (unit as { node: AudioWorkletNode }).node.parameters.get(step[1]);
      if (param) param.value = step[2];
    } else unit.setIntensity(step);
  }
  return unit;
}

/** Reads "node.frequency"-style paths (AudioParams give their value) or "param:name" of a processor. */
export function readPath(unit: Unit, path: string): number {
  if (path.startsWith("param:"))
    return (unit as { param(name: string): number }).param(path.slice(6));
  // biome-ignore lint/suspicious/noExplicitAny: walking a test-chosen path.
  const value = path.split(".").reduce((node: any, key) => node[key], unit);
  return value instanceof AudioParam ? value.value : Number(value);
}

export type Signal =
  | {
      kind: "sine";
      frequency: number;
      amplitude: number;
      right?: { frequency: number; amplitude: number };
    }
  | { kind: "constant"; value: number }
  | { kind: "impulse" }
  | { kind: "silence" };

function signalNode(context: BaseAudioContext, signal: Signal): AudioNode | null {
  switch (signal.kind) {
    case "sine":
      return stereoSine(context, signal, signal.right ?? signal);
    case "constant":
      return constant(context, signal.value);
    case "impulse":
      return impulse(context);
    case "silence":
      return null;
  }
}

/** Renders a signal through a unit: `out` is the unit's output and `dry` the signal, two channels each. */
export async function renderUnit(
  name: UnitName,
  steps: Step[],
  signal: Signal,
  seconds: number,
): Promise<{ out: Float32Array[]; dry: Float32Array[] }> {
  const context = await offlineContext(seconds, 4);
  const unit = buildUnit(name, context, steps);
  const merger = new ChannelMergerNode(context, { numberOfInputs: 4 });
  const split = (node: AudioNode, first: number) => {
    const splitter = new ChannelSplitterNode(context, { numberOfOutputs: 2 });
    node.connect(splitter);
    splitter.connect(merger, 0, first);
    splitter.connect(merger, 1, first + 1);
  };
  const source = signalNode(context, signal);
  if (source) {
    if ("input" in unit) source.connect(unit.input);
    split(source, 2);
  }
  split(unit.output, 0);
  merger.connect(context.destination);
  const channels = await render(context);
  return { out: channels.slice(0, 2), dry: channels.slice(2, 4) };
}

export function range(samples: Float32Array, from = 0, to = samples.length): [number, number] {
  let min = Infinity;
  let max = -Infinity;
  for (let i = from; i < to; i++) {
    const x = samples[i] ?? 0;
    if (x < min) min = x;
    if (x > max) max = x;
  }
  return [min, max];
}

/** An engine on an offline context (no media element), its crackle synthetic from the start. */
export async function offlineEngine(
  seconds: number,
): Promise<{ engine: AudioEngine<OfflineAudioContext>; context: OfflineAudioContext }> {
  const context = new OfflineAudioContext(2, Math.round(seconds * RATE), RATE);
  const engine = new AudioEngine({ createContext: () => context, crackleSamplePath: null });
  await engine.init();
  return { engine, context };
}

/**
 * Sets the engine's tap and holds the offline render at its start until the tap processor has
 * taken the switch (it answers "enabled"): a message reaches the processor only when a render
 * yields, which a short one may not do before it ends.
 */
export function tapFromStart(
  engine: AudioEngine<OfflineAudioContext>,
  context: OfflineAudioContext,
  handler: (samples: Float32Array) => void,
): void {
  const { port } = (engine as unknown as { graph: { outputTapNode: AudioWorkletNode } }).graph
    .outputTapNode;
  const taken = new Promise<void>((resolve) => {
    const listen = (event: MessageEvent) => {
      if ((event.data as { type?: unknown } | null)?.type !== "enabled") return;
      port.removeEventListener("message", listen);
      resolve();
    };
    port.addEventListener("message", listen);
    // Never answered, the render goes on and the test's counts tell.
    setTimeout(resolve, 5000);
  });
  engine.setProcessedOutputTap(handler);
  void context.suspend(0).then(async () => {
    await taken;
    await context.resume();
  });
}

/** A stereo buffer source with distinct, known samples on each channel. */
export function patternSource(
  context: BaseAudioContext,
  seconds: number,
): {
  node: AudioBufferSourceNode;
  left: Float32Array;
  right: Float32Array;
} {
  const buffer = context.createBuffer(
    2,
    Math.round(seconds * context.sampleRate),
    context.sampleRate,
  );
  const left = buffer.getChannelData(0);
  const right = buffer.getChannelData(1);
  for (let i = 0; i < left.length; i++) {
    left[i] = Math.sin(i * 0.01) * 0.5;
    right[i] = Math.cos(i * 0.037) * 0.25;
  }
  const node = new AudioBufferSourceNode(context, { buffer });
  node.start();
  return { node, left, right };
}
