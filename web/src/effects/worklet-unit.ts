import { type EffectUnit, intensityFraction } from "./unit";

export const CONTEXT_WRAPPER_ERROR = "Audio context wrapper did not expose a BaseAudioContext";

/** A context, or a wrapper of one (an audio library's context exposes it or its own factory). */
export type ContextLike =
  | BaseAudioContext
  | {
      rawContext?: unknown;
      context?: unknown;
      createAudioWorkletNode?: (name: string, options?: AudioWorkletNodeOptions) => unknown;
    };

const isBaseAudioContext = (value: unknown): value is BaseAudioContext =>
  typeof BaseAudioContext === "function" && value instanceof BaseAudioContext;

export function createWorkletNode(
  target: ContextLike,
  processorName: string,
  options?: AudioWorkletNodeOptions,
): AudioWorkletNode {
  if (isBaseAudioContext(target)) return new AudioWorkletNode(target, processorName, options);
  const wrapper = target as Exclude<ContextLike, BaseAudioContext> | null | undefined;
  const inner = [wrapper?.rawContext, wrapper?.context].find(isBaseAudioContext);
  if (inner) return new AudioWorkletNode(inner, processorName, options);
  if (typeof wrapper?.createAudioWorkletNode === "function") {
    return wrapper.createAudioWorkletNode(processorName, options) as AudioWorkletNode;
  }
  throw new Error(CONTEXT_WRAPPER_ERROR);
}

export interface WorkletUnitSpec {
  processor: string;
  /** Parameter values that leave the signal (nearly) unchanged. */
  neutral: Readonly<Record<string, number>>;
  /** Parameter values for t = intensity / 100 while on. */
  map: (t: number) => Record<string, number>;
  options?: AudioWorkletNodeOptions;
}

/**
 * A control wrapper around one processor node: it only writes its AudioParams' values. Parked
 * (out of the live path), it retires the node's processor, which would otherwise be called every
 * quantum connected or not; the next use makes a fresh node with every value written so far.
 */
export class WorkletUnit implements EffectUnit {
  private readonly target: ContextLike;
  private readonly spec: WorkletUnitSpec;
  private current: AudioWorkletNode | null;
  private readonly written: Record<string, number> = {};
  private on = true;

  constructor(target: ContextLike, spec: WorkletUnitSpec) {
    this.target = target;
    this.spec = spec;
    this.current = createWorkletNode(target, spec.processor, spec.options);
  }

  get node(): AudioWorkletNode {
    if (!this.current) {
      this.current = createWorkletNode(this.target, this.spec.processor, this.spec.options);
      this.write(this.written);
    }
    return this.current;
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

  // Switching off always writes the neutral values, even when already off.
  set enabled(value: boolean) {
    this.on = value;
    if (!value) this.write(this.spec.neutral);
  }

  setIntensity(intensity: number): void {
    if (!this.on) return;
    this.write(this.spec.map(intensityFraction(intensity)));
  }

  park(): void {
    this.current?.port.postMessage({ type: "retire" });
    this.current = null;
  }

  /** The current value of one of the processor's parameters. */
  param(name: string): number {
    const parked = this.current === null ? this.written[name] : undefined;
    if (parked !== undefined) return parked;
    const param = this.node.parameters.get(name);
    if (!param) throw new Error(`${this.spec.processor} has no parameter "${name}"`);
    return param.value;
  }

  private write(values: Readonly<Record<string, number>>): void {
    for (const [name, value] of Object.entries(values)) {
      this.written[name] = value;
      const param = this.current?.parameters.get(name);
      if (param) param.value = value;
    }
  }
}
