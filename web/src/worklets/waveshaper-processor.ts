// The tape saturation's curve at four times the rate on the left and right input (a mono input
// feeds both), the browsers' WaveShaperNode "4x" in WebAssembly with SIMD
// (./waveshaper/waveshaper.c): WebKitGTK resamples with scalar convolutions that cost several
// times as much for the same output. The curve follows the k-rate `amount`, so a change made
// before an offline render, or at a suspension, applies from that quantum on.

import { RetiringProcessor } from "./base/retiring-processor";
import { instantiate, type WasmExports, WasmHeap } from "./wasm/heap";
import { CURVE_POINTS, writeSaturationCurve } from "./waveshaper/saturation-curve";

const BLOCK = 128;
const TAPS = 128;

interface WaveshaperOptions {
  processorOptions?: { wasm?: ArrayBuffer };
}

interface WaveshaperExports extends WasmExports {
  channelFloats(): number;
  processBlock(
    state: number,
    input: number,
    output: number,
    upKernel: number,
    downKernel: number,
    curve: number,
    points: number,
    scratch: number,
  ): void;
}

/** The engines' ×2 interpolator: a Blackman-windowed sinc half a frame off centre. */
function upKernel(kernel: Float32Array): void {
  const half = TAPS / 2;
  const offset = -0.5;
  for (let i = 0; i < TAPS; i++) {
    const s = Math.PI * (i - half - offset);
    kernel[i] = (s === 0 ? 1 : Math.sin(s) / s) * blackman((i - offset) / TAPS);
  }
}

/**
 * The engines' ÷2 half-band filter of 2 × TAPS taps: only its odd taps, since the even ones are
 * zero but for the centre, which the module applies as a delay.
 */
function downKernel(kernel: Float32Array): void {
  const size = 2 * TAPS;
  for (let i = 1; i < size; i += 2) {
    const s = 0.5 * Math.PI * (i - TAPS);
    kernel[(i - 1) / 2] = 0.5 * (s === 0 ? 1 : Math.sin(s) / s) * blackman(i / size);
  }
}

function blackman(x: number): number {
  return 0.42 - 0.5 * Math.cos(2 * Math.PI * x) + 0.08 * Math.cos(4 * Math.PI * x);
}

class WaveshaperProcessor extends RetiringProcessor {
  static get parameterDescriptors(): AudioParamDescriptor[] {
    return [
      { name: "amount", defaultValue: 0, minValue: 0, maxValue: 1, automationRate: "k-rate" },
    ];
  }

  private options: WaveshaperOptions["processorOptions"];
  private wasm: WaveshaperExports | null = null;
  private readonly states: number[] = [];
  private input = 0;
  private output = 0;
  private upKernel = 0;
  private downKernel = 0;
  private curve = 0;
  private scratch = 0;
  private amount = Number.NaN;
  // The memory never grows after the layout, so these views stay valid.
  private blockIn = new Float32Array(0);
  private blockOut = new Float32Array(0);
  private curveView = new Float32Array(0);
  private curvePoints = new Float32Array(0);

  constructor(options?: unknown) {
    super(options);
    this.options = (options as WaveshaperOptions | undefined)?.processorOptions;
  }

  // On the first call, not at construction: a unit parked at once never pays for it.
  private setUp(): void {
    const wasm = this.options?.wasm;
    this.options = undefined;
    if (!wasm) return;
    this.wasm = instantiate<WaveshaperExports>(wasm);
    this.layOut();
  }

  /** Every buffer in the module's memory. */
  private layOut(): void {
    const wasm = this.wasm as WaveshaperExports;
    const heap = new WasmHeap(wasm);
    this.input = heap.take(BLOCK);
    this.output = heap.take(BLOCK);
    this.upKernel = heap.take(TAPS);
    this.downKernel = heap.take(TAPS);
    // One more value than the curve has, a repeat of its last.
    this.curve = heap.take(CURVE_POINTS + 1);
    this.scratch = heap.take(2 * BLOCK);
    for (let c = 0; c < 2; c++) this.states.push(heap.take(wasm.channelFloats()));
    // Fresh memory is zeroed: every history starts silent.
    const buffer = heap.commit();
    this.blockIn = new Float32Array(buffer, this.input, BLOCK);
    this.blockOut = new Float32Array(buffer, this.output, BLOCK);
    this.curveView = new Float32Array(buffer, this.curve, CURVE_POINTS + 1);
    this.curvePoints = this.curveView.subarray(0, CURVE_POINTS);
    upKernel(new Float32Array(buffer, this.upKernel, TAPS));
    downKernel(new Float32Array(buffer, this.downKernel, TAPS));
  }

  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean {
    if (this.retired) return false;
    if (this.options) this.setUp();
    const output = outputs[0];
    const wasm = this.wasm;
    if (!output || !wasm) return true;
    // Without input the shaper goes on with silence, as the built-in node does: a curve that
    // does not pass through 0 gives an offset even then.
    const input = inputs[0] ?? [];
    const amount = parameters.amount?.[0] ?? 0;
    if (amount !== this.amount) {
      this.amount = amount;
      const curve = this.curveView;
      writeSaturationCurve(amount, this.curvePoints);
      curve[CURVE_POINTS] = curve[CURVE_POINTS - 1] as number;
    }
    const { blockIn, blockOut } = this;
    for (let c = 0; c < 2; c++) {
      const from = input[c] ?? input[0];
      if (from) blockIn.set(from);
      else blockIn.fill(0);
      wasm.processBlock(
        this.states[c] as number,
        this.input,
        this.output,
        this.upKernel,
        this.downKernel,
        this.curve,
        CURVE_POINTS,
        this.scratch,
      );
      output[c]?.set(blockOut);
    }
    return true;
  }
}

registerProcessor("waveshaper-processor", WaveshaperProcessor);
