// Stands in for the AudioWorkletGlobalScope so processor modules run in node.
import { expect, vi } from "vitest";

export interface Posted {
  message: unknown;
  transfer: unknown[] | undefined;
}

export class PortShim {
  readonly posted: Posted[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;

  postMessage(message: unknown, transfer?: unknown[]): void {
    this.posted.push({ message, transfer });
  }

  /** Delivers a message to the processor side, as the node's port would. */
  send(data: unknown): void {
    this.onmessage?.({ data });
  }
}

class AudioWorkletProcessorShim {
  readonly port = new PortShim();
}

export interface Processor {
  readonly port: PortShim;
  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean;
}

export interface ParamDescriptor {
  name: string;
  defaultValue?: number;
  minValue?: number;
  maxValue?: number;
}

/** A number is a k-rate value; an array as long as the rendered signal gives one value per frame. */
export type ParamValue = number | Float32Array;

export interface RenderOptions {
  params?: Record<string, ParamValue>;
  /** Quantum lengths to cycle through; 128 when absent. */
  quanta?: number[];
  outputChannels?: number;
}

export interface Harness {
  readonly processor: Processor;
  readonly port: PortShim;
  /** Parameter arrays for one quantum: declared defaults overridden by `values`. */
  params(
    values?: Record<string, ParamValue>,
    from?: number,
    length?: number,
  ): Record<string, Float32Array>;
  /** Feeds whole channels through `process` quantum by quantum and returns the whole output. */
  render(input: Float32Array[], options?: RenderOptions): Float32Array[];
}

export interface LoadedProcessor {
  readonly descriptors: ParamDescriptor[];
  create(): Harness;
}

type ProcessorClass = (new (
  options?: unknown,
) => Processor) & {
  parameterDescriptors?: ParamDescriptor[];
};

/** Evaluates `/src/worklets/<name>.ts` afresh and returns the class it registered as `name`. */
export async function loadProcessor(name: string, rate = 48000): Promise<LoadedProcessor> {
  const registered = new Map<string, ProcessorClass>();
  const scope = globalThis as Record<string, unknown>;
  Object.assign(scope, {
    sampleRate: rate,
    currentTime: 0,
    currentFrame: 0,
    AudioWorkletProcessor: AudioWorkletProcessorShim,
    registerProcessor: (registeredName: string, ctor: ProcessorClass) => {
      registered.set(registeredName, ctor);
    },
  });
  vi.resetModules();
  await import(/* @vite-ignore */ `../../src/worklets/${name}.ts`);
  const ctor = registered.get(name);
  if (!ctor) throw new Error(`module did not register "${name}"`);
  const descriptors = ctor.parameterDescriptors ?? [];

  return {
    descriptors,
    create() {
      scope.sampleRate = rate;
      const processor = new ctor({});
      const params = (values: Record<string, ParamValue> = {}, from = 0, length = 128) => {
        const result: Record<string, Float32Array> = {};
        for (const d of descriptors) {
          const value = values[d.name] ?? d.defaultValue ?? 0;
          result[d.name] =
            typeof value === "number"
              ? Float32Array.of(value)
              : value.subarray(from, from + length);
        }
        return result;
      };
      return {
        processor,
        port: processor.port,
        params,
        render(input, options = {}) {
          const frames = input[0]?.length ?? 0;
          const outCount = options.outputChannels ?? Math.max(input.length, 1);
          const output = Array.from({ length: outCount }, () => new Float32Array(frames));
          const quanta = options.quanta ?? [128];
          for (let from = 0, q = 0; from < frames; q++) {
            const length = Math.min(quanta[q % quanta.length]!, frames - from);
            const ins = input.map((channel) => channel.subarray(from, from + length));
            const outs = output.map((channel) => channel.subarray(from, from + length));
            processor.process([ins], [outs], params(options.params, from, length));
            from += length;
          }
          return output;
        },
      };
    },
  };
}

/** Fills a channel with f(frame). */
export function signal(frames: number, f: (i: number) => number): Float32Array {
  const out = new Float32Array(frames);
  for (let i = 0; i < frames; i++) out[i] = f(i);
  return out;
}

/** Index of the first sample where two channels differ (−1 when equal); quick on long signals. */
export function firstDifference(a: Float32Array, b: Float32Array): number {
  if (a.length !== b.length) return Math.min(a.length, b.length);
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return i;
  return -1;
}

/** Asserts sample-exact equality of two sets of channels, naming the first differing frame. */
export function expectSameChannels(actual: Float32Array[], expected: Float32Array[]): void {
  expect(actual.length).toBe(expected.length);
  actual.forEach((channel, c) => {
    expect({ channel: c, frame: firstDifference(channel, expected[c]!) }).toEqual({
      channel: c,
      frame: -1,
    });
  });
}
