// The reverb's convolution: a two-channel response applied to the left and right input (a mono
// input feeds both), uniformly partitioned in 128-frame blocks and run in WebAssembly with SIMD
// (./convolver/convolver.c). WebKitGTK's ConvolverNode computes its transforms with a
// portable FFT that costs several times as much for the same result.

const BLOCK = 128;
const SIZE = 256;
const BINS = 132;
const FLOAT = 4;
/** Response parts transformed per quantum: block m needs parts 0 to m only. */
const PARTS_PER_QUANTUM = 32;

interface ConvolverOptions {
  processorOptions?: { wasm?: ArrayBuffer; response?: Float32Array[] };
}

interface ConvolverExports {
  memory: WebAssembly.Memory;
  __heap_base: WebAssembly.Global;
  spectrum(
    frames: number,
    outRe: number,
    outIm: number,
    scratch: number,
    cosine: number,
    sine: number,
    reversed: number,
    scale: number,
  ): void;
  processBlock(
    history: number,
    input: number,
    output: number,
    ringRe: number,
    ringIm: number,
    responseRe: number,
    responseIm: number,
    partitions: number,
    slot: number,
    work: number,
    cosine: number,
    sine: number,
    reversed: number,
  ): void;
}

/** Byte offsets of one channel's buffers in linear memory. */
interface Channel {
  history: number;
  ringRe: number;
  ringIm: number;
  responseRe: number;
  responseIm: number;
}

class ConvolverProcessor extends AudioWorkletProcessor {
  private options: ConvolverOptions["processorOptions"];
  private wasm: ConvolverExports | null = null;
  private readonly channels: Channel[] = [];
  private partitions = 0;
  /** The response while some of its parts are not transformed yet. */
  private response: Float32Array[] | null = null;
  private transformed = 0;
  private staging = 0;
  private input = 0;
  private output = 0;
  private work = 0;
  private cosine = 0;
  private sine = 0;
  private reversed = 0;
  private slot = 0;
  // The memory never grows after the layout, so these views stay valid.
  private blockIn = new Float32Array(0);
  private blockOut = new Float32Array(0);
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

  // On the first call, not at construction: a unit parked at once never pays for it. The
  // response is transformed a few parts per quantum after that, always ahead of the parts the
  // output needs so far, so no single quantum pays for a long response.
  private setUp(): void {
    const { wasm, response } = this.options ?? {};
    this.options = undefined;
    const frames = response?.[0]?.length ?? 0;
    if (!wasm || !response || response.length !== 2 || frames === 0) return;
    const instance = new WebAssembly.Instance(new WebAssembly.Module(wasm), {});
    this.wasm = instance.exports as unknown as ConvolverExports;
    this.partitions = Math.ceil(frames / BLOCK);
    this.layOut();
    this.writeTables();
    this.response = response;
  }

  /** Every buffer, from the module's heap base up, 16-byte aligned for SIMD loads. */
  private layOut(): void {
    const wasm = this.wasm as ConvolverExports;
    let next = Math.ceil((wasm.__heap_base.value as number) / 16) * 16;
    const take = (floats: number) => {
      const at = next;
      next += Math.ceil((floats * FLOAT) / 16) * 16;
      return at;
    };
    this.input = take(BLOCK);
    this.output = take(BLOCK);
    this.work = take(2 * SIZE);
    this.cosine = take(SIZE / 2);
    this.sine = take(SIZE / 2);
    this.reversed = take(SIZE);
    this.staging = take(SIZE);
    const ring = this.partitions * BINS;
    for (let c = 0; c < 2; c++) {
      this.channels.push({
        history: take(SIZE),
        ringRe: take(ring),
        ringIm: take(ring),
        responseRe: take(ring),
        responseIm: take(ring),
      });
    }
    const missing = next - wasm.memory.buffer.byteLength;
    // Fresh memory is zeroed: empty histories and rings, and untransformed parts that add nothing.
    if (missing > 0) wasm.memory.grow(Math.ceil(missing / 65536));
    this.blockIn = new Float32Array(wasm.memory.buffer, this.input, BLOCK);
    this.blockOut = new Float32Array(wasm.memory.buffer, this.output, BLOCK);
  }

  private writeTables(): void {
    const buffer = (this.wasm as ConvolverExports).memory.buffer;
    const cosine = new Float32Array(buffer, this.cosine, SIZE / 2);
    const sine = new Float32Array(buffer, this.sine, SIZE / 2);
    for (let k = 0; k < SIZE / 2; k++) {
      cosine[k] = Math.cos((2 * Math.PI * k) / SIZE);
      sine[k] = Math.sin((2 * Math.PI * k) / SIZE);
    }
    const reversed = new Int32Array(buffer, this.reversed, SIZE);
    const bits = Math.log2(SIZE);
    for (let i = 0; i < SIZE; i++) {
      let r = 0;
      for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
      reversed[i] = r;
    }
  }

  /** The next 128-frame parts, zero-padded, as spectra carrying the inverse's 1/SIZE. */
  private transformSome(response: Float32Array[]): void {
    const wasm = this.wasm as ConvolverExports;
    const frames = new Float32Array(wasm.memory.buffer, this.staging, SIZE);
    const end = Math.min(this.partitions, this.transformed + PARTS_PER_QUANTUM);
    for (const [c, samples] of response.entries()) {
      const channel = this.channels[c] as Channel;
      for (let p = this.transformed; p < end; p++) {
        frames.fill(0);
        frames.set(samples.subarray(p * BLOCK, Math.min(samples.length, (p + 1) * BLOCK)));
        const bins = p * BINS * FLOAT;
        wasm.spectrum(
          this.staging,
          channel.responseRe + bins,
          channel.responseIm + bins,
          this.work,
          this.cosine,
          this.sine,
          this.reversed,
          1 / SIZE,
        );
      }
    }
    this.transformed = end;
    if (end === this.partitions) this.response = null;
  }

  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    if (this.retired) return false;
    if (this.options) this.setUp();
    if (this.response) this.transformSome(this.response);
    const output = outputs[0];
    const wasm = this.wasm;
    if (!output || !wasm) return true;
    const input = inputs[0] ?? [];
    const { blockIn, blockOut } = this;
    for (let c = 0; c < 2; c++) {
      const channel = this.channels[c] as Channel;
      const from = input[c] ?? input[0];
      if (from) blockIn.set(from);
      else blockIn.fill(0);
      wasm.processBlock(
        channel.history,
        this.input,
        this.output,
        channel.ringRe,
        channel.ringIm,
        channel.responseRe,
        channel.responseIm,
        this.partitions,
        this.slot,
        this.work,
        this.cosine,
        this.sine,
        this.reversed,
      );
      output[c]?.set(blockOut);
    }
    this.slot = (this.slot + 1) % this.partitions;
    return true;
  }
}

registerProcessor("convolver-processor", ConvolverProcessor);
