// The reverb's convolution: a two-channel response applied to the left and right input (a mono
// input feeds both), run in WebAssembly with SIMD (./convolver/convolver.c). WebKitGTK's
// ConvolverNode computes its transforms with a portable FFT that costs several times as much for
// the same result.
//
// The response is split into levels: its first 1024 frames in 128-frame blocks, output in the
// same quantum; the next 3072 in 1024-frame blocks and the rest in 4096-frame blocks. A level
// whose block is B starts B frames into the response, so the block it computes when its input
// block completes is first heard one quantum later: no latency, and a long tail costs a few large
// transforms per block instead of hundreds of small multiply-adds every quantum.

const QUANTUM = 128;
const BLOCKS = [128, 1024, 4096];
const FLOAT = 4;
/** Transform points spent per quantum on the response, ahead of what the output needs. */
const TRANSFORM_BUDGET = 16384;

interface ConvolverOptions {
  processorOptions?: { wasm?: ArrayBuffer; response?: Float32Array[] };
}

interface ConvolverExports {
  memory: WebAssembly.Memory;
  __heap_base: WebAssembly.Global;
  spectra(
    left: number,
    right: number,
    n: number,
    lRe: number,
    lIm: number,
    rRe: number,
    rIm: number,
    bins: number,
    work: number,
    reversed: number,
    shift: number,
    twRe: number,
    twIm: number,
    scale: number,
  ): void;
  processBlock(
    n: number,
    bins: number,
    histLeft: number,
    histRight: number,
    inLeft: number,
    inRight: number,
    outLeft: number,
    outRight: number,
    ringLRe: number,
    ringLIm: number,
    ringRRe: number,
    ringRIm: number,
    respLRe: number,
    respLIm: number,
    respRRe: number,
    respRIm: number,
    partitions: number,
    slot: number,
    work: number,
    reversed: number,
    shift: number,
    twRe: number,
    twIm: number,
  ): void;
}

/** One level: its block size, the response frames it covers and its buffers' byte offsets. */
interface Level {
  block: number;
  /** Right shift of the largest transform's bit-reversed indices that serves this level's. */
  shift: number;
  start: number;
  partitions: number;
  bins: number;
  transformed: number;
  blocks: number;
  hist: [number, number];
  input: [number, number];
  output: [number, number];
  ring: [number, number, number, number];
  response: [number, number, number, number];
  inViews: [Float32Array, Float32Array];
  outViews: [Float32Array, Float32Array];
}

class ConvolverProcessor extends AudioWorkletProcessor {
  private options: ConvolverOptions["processorOptions"];
  private wasm: ConvolverExports | null = null;
  private levels: Level[] = [];
  /** The response until every level's parts are transformed. */
  private response: Float32Array[] | null = null;
  private work = 0;
  private twRe = 0;
  private twIm = 0;
  private reversed = 0;
  private staging: [number, number] = [0, 0];
  private quanta = 0;
  // Retired by its unit when it leaves the path or takes another response: returning false is
  // the only way to stop the engine calling a processor, connected or not, every quantum.
  private retired = false;

  constructor(options?: unknown) {
    super(options);
    this.port.onmessage = (event) => {
      if ((event.data as { type?: unknown } | null)?.type === "retire") this.retired = true;
    };
    this.options = (options as ConvolverOptions | undefined)?.processorOptions;
  }

  // On the first call, not at construction: a unit parked at once never pays for it.
  private setUp(): void {
    const { wasm, response } = this.options ?? {};
    this.options = undefined;
    const frames = response?.[0]?.length ?? 0;
    if (!wasm || !response || response.length !== 2 || frames === 0) return;
    const instance = new WebAssembly.Instance(new WebAssembly.Module(wasm), {});
    this.wasm = instance.exports as unknown as ConvolverExports;
    this.layOut(frames);
    this.writeTables();
    this.response = response;
  }

  /** Every buffer, from the module's heap base up, 16-byte aligned for SIMD loads. */
  private layOut(frames: number): void {
    const wasm = this.wasm as ConvolverExports;
    let next = Math.ceil((wasm.__heap_base.value as number) / 16) * 16;
    const take = (floats: number) => {
      const at = next;
      next += Math.ceil((floats * FLOAT) / 16) * 16;
      return at;
    };
    let largest = 0;
    for (const [i, block] of BLOCKS.entries()) {
      const start = i === 0 ? 0 : block;
      if (start >= frames) break;
      const end = Math.min(frames, BLOCKS[i + 1] ?? frames);
      const partitions = Math.ceil((end - start) / block);
      const bins = block + 4;
      const ring = partitions * bins;
      largest = 2 * block;
      this.levels.push({
        block,
        shift: 0,
        start,
        partitions,
        bins,
        transformed: 0,
        blocks: 0,
        hist: [take(2 * block), take(2 * block)],
        input: [take(block), take(block)],
        output: [take(block), take(block)],
        ring: [take(ring), take(ring), take(ring), take(ring)],
        response: [take(ring), take(ring), take(ring), take(ring)],
        inViews: [new Float32Array(0), new Float32Array(0)],
        outViews: [new Float32Array(0), new Float32Array(0)],
      });
    }
    this.work = take(2 * largest + 4 * (largest / 2 + 4));
    this.twRe = take(largest);
    this.twIm = take(largest);
    this.reversed = take(largest);
    this.staging = [take(largest), take(largest)];
    const missing = next - wasm.memory.buffer.byteLength;
    // Fresh memory is zeroed: empty histories, rings and pending output, and untransformed
    // parts that add nothing.
    if (missing > 0) wasm.memory.grow(Math.ceil(missing / 65536));
    // The memory never grows after this, so the views stay valid.
    const view = (at: number, floats: number) => new Float32Array(wasm.memory.buffer, at, floats);
    for (const level of this.levels) {
      level.shift = Math.log2(largest / (2 * level.block));
      level.inViews = [view(level.input[0], level.block), view(level.input[1], level.block)];
      level.outViews = [view(level.output[0], level.block), view(level.output[1], level.block)];
    }
  }

  /**
   * e^(−iπk/h) for k < h at offset h − 1, for every stage of the largest transform, and the
   * bit-reversed index of each of its points.
   */
  private writeTables(): void {
    const buffer = (this.wasm as ConvolverExports).memory.buffer;
    const largest = 2 * (this.levels.at(-1)?.block ?? 0);
    const reversed = new Int32Array(buffer, this.reversed, largest);
    const bits = Math.log2(largest);
    for (let i = 0; i < largest; i++) {
      let r = 0;
      for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
      reversed[i] = r;
    }
    const re = new Float32Array(buffer, this.twRe, largest);
    const im = new Float32Array(buffer, this.twIm, largest);
    for (let half = 1; half < largest; half *= 2) {
      for (let k = 0; k < half; k++) {
        re[half - 1 + k] = Math.cos((Math.PI * k) / half);
        im[half - 1 + k] = -Math.sin((Math.PI * k) / half);
      }
    }
  }

  /** One part of a level's response, zero-padded, as spectra carrying the inverse's 1/n. */
  private transformPart(level: Level, response: Float32Array[]): void {
    const wasm = this.wasm as ConvolverExports;
    const n = 2 * level.block;
    const from = level.start + level.transformed * level.block;
    for (const [c, at] of this.staging.entries()) {
      const frames = new Float32Array(wasm.memory.buffer, at, n);
      const samples = response[c] as Float32Array;
      frames.fill(0);
      frames.set(samples.subarray(from, Math.min(samples.length, from + level.block)));
    }
    const offset = level.transformed * level.bins * FLOAT;
    const [lRe, lIm, rRe, rIm] = level.response;
    wasm.spectra(
      this.staging[0],
      this.staging[1],
      n,
      lRe + offset,
      lIm + offset,
      rRe + offset,
      rIm + offset,
      level.bins,
      this.work,
      this.reversed,
      level.shift,
      this.twRe,
      this.twIm,
      1 / n,
    );
    level.transformed++;
  }

  /** Transforms parts in order within the budget, and always those a level needs up to `part`. */
  private transform(level?: Level, part = 0): void {
    const response = this.response;
    if (!response) return;
    if (level) {
      while (level.transformed <= Math.min(part, level.partitions - 1)) {
        this.transformPart(level, response);
      }
      return;
    }
    let budget = TRANSFORM_BUDGET;
    for (const next of this.levels) {
      while (next.transformed < next.partitions && budget > 0) {
        this.transformPart(next, response);
        budget -= 2 * next.block;
      }
    }
    if (this.levels.every((l) => l.transformed === l.partitions)) this.response = null;
  }

  private processLevel(level: Level): void {
    const wasm = this.wasm as ConvolverExports;
    this.transform(level, level.blocks);
    const [lRe, lIm, rRe, rIm] = level.ring;
    const [hRe, hIm, gRe, gIm] = level.response;
    wasm.processBlock(
      2 * level.block,
      level.bins,
      level.hist[0],
      level.hist[1],
      level.input[0],
      level.input[1],
      level.output[0],
      level.output[1],
      lRe,
      lIm,
      rRe,
      rIm,
      hRe,
      hIm,
      gRe,
      gIm,
      level.partitions,
      level.blocks % level.partitions,
      this.work,
      this.reversed,
      level.shift,
      this.twRe,
      this.twIm,
    );
    level.blocks++;
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    if (this.retired) return false;
    if (this.options) this.setUp();
    const output = outputs[0];
    if (!output || !this.wasm) return true;
    this.transform();
    const input = inputs[0] ?? [];
    const at = (this.quanta * QUANTUM) % BLOCKS[BLOCKS.length - 1];
    for (const level of this.levels) {
      const pos = at % level.block;
      for (let c = 0; c < 2; c++) {
        const from = input[c] ?? input[0];
        const to = level.inViews[c] as Float32Array;
        if (from) to.set(from, pos);
        else to.fill(0, pos, pos + QUANTUM);
      }
    }
    const [head, ...tail] = this.levels as [Level, ...Level[]];
    this.processLevel(head);
    for (let c = 0; c < 2; c++) {
      const out = output[c];
      if (!out) continue;
      out.set(head.outViews[c] as Float32Array);
      // A longer level's block, computed when its input block completed, plays out over the next.
      for (const level of tail) {
        const pending = level.outViews[c] as Float32Array;
        const pos = at % level.block;
        for (let i = 0; i < QUANTUM; i++) out[i] = (out[i] as number) + (pending[pos + i] as number);
      }
    }
    for (const level of tail) {
      if ((at % level.block) + QUANTUM === level.block) this.processLevel(level);
    }
    this.quanta++;
    return true;
  }
}

registerProcessor("convolver-processor", ConvolverProcessor);
