// The reverb's convolution: a two-channel response applied to the left and right input (a mono
// input feeds both), run in WebAssembly with SIMD (./convolver/convolver.c). WebKitGTK's
// ConvolverNode computes its transforms with a portable FFT that costs several times as much for
// the same result.
//
// The response is split into levels: its first 1024 frames in 128-frame blocks, heard in the
// same quantum; the next 3072 in 1024-frame blocks and the rest in 4096-frame blocks. A level
// whose block is B starts B frames into the response, so the block it computes when its input
// block completes is first heard one quantum later: no latency, and a long tail costs a few large
// transforms per block instead of hundreds of small multiply-adds every quantum.

import { RetiringProcessor } from "./base/retiring-processor";
import { instantiate, type WasmExports, WasmHeap } from "./wasm/heap";

const QUANTUM = 128;
const BLOCKS = [128, 1024, 4096];
const FLOAT = 4;
/** Transform points spent per quantum on the response, ahead of what the output needs. */
const TRANSFORM_BUDGET = 16384;
/** The C side's Convolver and Level structs, in 32-bit fields. */
const CONVOLVER_FIELDS = 10;
const LEVEL_FIELDS = 19;

interface ConvolverOptions {
  processorOptions?: { wasm?: ArrayBuffer; response?: Float32Array[] };
}

interface ConvolverExports extends WasmExports {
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
  processQuantum(convolver: number): void;
}

/** A level's size and where its response spectra live, for transforming its parts. */
interface Level {
  block: number;
  start: number;
  partitions: number;
  bins: number;
  /** Right shift of the largest transform's bit-reversed indices that serves this level's. */
  shift: number;
  transformed: number;
  response: [number, number, number, number];
}

class ConvolverProcessor extends RetiringProcessor {
  private options: ConvolverOptions["processorOptions"];
  private wasm: ConvolverExports | null = null;
  private readonly levels: Level[] = [];
  /** The response until every level's parts are transformed. */
  private response: Float32Array[] | null = null;
  private convolver = 0;
  private work = 0;
  private twRe = 0;
  private twIm = 0;
  private reversed = 0;
  private staging: [number, number] = [0, 0];
  private quanta = 0;
  // The memory never grows after the layout, so these views stay valid.
  private inViews: Float32Array[] = [];
  private outViews: Float32Array[] = [];

  constructor(options?: unknown) {
    super(options);
    this.options = (options as ConvolverOptions | undefined)?.processorOptions;
  }

  // On the first call, not at construction: a unit parked at once never pays for it.
  private setUp(): void {
    const { wasm, response } = this.options ?? {};
    this.options = undefined;
    const frames = response?.[0]?.length ?? 0;
    if (!wasm || !response || response.length !== 2 || frames === 0) return;
    this.wasm = instantiate<ConvolverExports>(wasm);
    this.layOut(frames);
    this.writeTables();
    this.response = response;
  }

  /** The levels the response needs, and every buffer in the module's memory. */
  private layOut(frames: number): void {
    const heap = new WasmHeap(this.wasm as ConvolverExports);
    const take = (floats: number) => heap.take(floats);
    const used = BLOCKS.filter((block, i) => (i === 0 ? 0 : block) < frames);
    const largest = 2 * (used.at(-1) as number);
    this.convolver = take(CONVOLVER_FIELDS + BLOCKS.length * LEVEL_FIELDS);
    const io = [take(QUANTUM), take(QUANTUM), take(QUANTUM), take(QUANTUM)];
    const fields: number[][] = [];
    for (const [i, block] of used.entries()) {
      const start = i === 0 ? 0 : block;
      const end = Math.min(frames, used[i + 1] ?? frames);
      const partitions = Math.ceil((end - start) / block);
      const bins = block + 4;
      const ring = partitions * bins;
      const shift = Math.log2(largest / (2 * block));
      const buffers = [take(2 * block), take(2 * block), take(block), take(block)];
      buffers.push(take(block), take(block), take(ring), take(ring), take(ring), take(ring));
      const response: Level["response"] = [take(ring), take(ring), take(ring), take(ring)];
      this.levels.push({ block, start, partitions, bins, shift, transformed: 0, response });
      fields.push([block, shift, bins, partitions, 0, ...buffers, ...response]);
    }
    this.work = take(2 * largest + 4 * (largest / 2 + 4));
    this.twRe = take(largest);
    this.twIm = take(largest);
    this.reversed = take(largest);
    this.staging = [take(largest), take(largest)];
    // Fresh memory is zeroed: empty histories, rings and pending output, and untransformed
    // parts that add nothing.
    const buffer = heap.commit();

    const struct = new Int32Array(
      buffer,
      this.convolver,
      CONVOLVER_FIELDS + BLOCKS.length * LEVEL_FIELDS,
    );
    struct.set([this.levels.length, 0, this.work, this.twRe, this.twIm, this.reversed, ...io]);
    for (const [i, values] of fields.entries())
      struct.set(values, CONVOLVER_FIELDS + i * LEVEL_FIELDS);
    const view = (at: number) => new Float32Array(buffer, at, QUANTUM);
    this.inViews = [view(io[0] as number), view(io[1] as number)];
    this.outViews = [view(io[2] as number), view(io[3] as number)];
  }

  /**
   * e^(−iπk/h) for k < h at offset h − 1, for every stage of the largest transform, and the
   * bit-reversed index of each of its points.
   */
  private writeTables(): void {
    const buffer = (this.wasm as ConvolverExports).memory.buffer;
    const largest = 2 * (this.levels.at(-1) as Level).block;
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

  /** A level's next part of the response, zero-padded, as spectra carrying the inverse's 1/n. */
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

  /**
   * Parts in order within the budget, and always every part a level's block completing in this
   * quantum needs: block m of a level uses parts 0 to m.
   */
  private transform(response: Float32Array[]): void {
    const done = this.quanta * QUANTUM;
    for (const level of this.levels) {
      if ((done % level.block) + QUANTUM !== level.block) continue;
      const needed = Math.min(level.partitions, Math.floor(done / level.block) + 1);
      while (level.transformed < needed) this.transformPart(level, response);
    }
    let budget = TRANSFORM_BUDGET;
    for (const level of this.levels) {
      while (level.transformed < level.partitions && budget > 0) {
        this.transformPart(level, response);
        budget -= 2 * level.block;
      }
    }
    if (this.levels.every((l) => l.transformed === l.partitions)) this.response = null;
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    if (this.retired) return false;
    if (this.options) this.setUp();
    const output = outputs[0];
    const wasm = this.wasm;
    if (!output || !wasm) return true;
    if (this.response) this.transform(this.response);
    const input = inputs[0] ?? [];
    for (let c = 0; c < 2; c++) {
      const from = input[c] ?? input[0];
      const to = this.inViews[c] as Float32Array;
      if (from) to.set(from);
      else to.fill(0);
    }
    wasm.processQuantum(this.convolver);
    output[0]?.set(this.outViews[0] as Float32Array);
    output[1]?.set(this.outViews[1] as Float32Array);
    this.quanta++;
    return true;
  }
}

registerProcessor("convolver-processor", ConvolverProcessor);
