// Jitter buffer between the host's capture blocks and the render quanta: plays once a prefill is
// queued, bounds the queue by dropping the oldest blocks and fills gaps with silence.

const PREFILL_FRAMES = 4096;
const MAX_QUEUED_FRAMES = 12288;
const STATS_INTERVAL_S = 0.25;

interface Block {
  left: Float32Array;
  right: Float32Array;
  frames: number;
}

/** The interleaved samples a message carries, or null for a payload that is not audio. */
function samplesOf(data: unknown): ArrayLike<unknown> | null {
  if (data instanceof Float32Array || Array.isArray(data)) return data;
  // A length that is not a whole number of floats keeps its whole floats.
  if (data instanceof ArrayBuffer) return new Float32Array(data, 0, data.byteLength >> 2);
  return null;
}

/** As a 32-bit float; a non-finite value becomes 0, since one NaN in a filter's state never leaves it. */
function sampleAt(samples: ArrayLike<unknown>, index: number): number {
  const value = Math.fround(Number(samples[index]));
  return value - value === 0 ? value : 0;
}

class SystemAudioSourceProcessor extends AudioWorkletProcessor {
  private readonly queue: Block[] = [];
  private readOffset = 0;
  private available = 0;
  private started = false;
  private underruns = 0;
  private dropped = 0;
  private lastStatsTime = 0;

  constructor(options?: unknown) {
    super(options);
    this.port.onmessage = (event) => this.receive(event.data);
  }

  private receive(data: unknown): void {
    const samples = samplesOf(data);
    if (!samples) return;
    const frames = samples.length >> 1;
    if (frames === 0) return;
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let i = 0; i < frames; i++) {
      left[i] = sampleAt(samples, 2 * i);
      right[i] = sampleAt(samples, 2 * i + 1);
    }
    this.queue.push({ left, right, frames });
    this.available += frames;
    this.trim();
    if (!this.started && this.available >= PREFILL_FRAMES) this.started = true;
  }

  /** Drops whole blocks, oldest first; the newest stays even when it alone is over the bound. */
  private trim(): void {
    while (this.available > MAX_QUEUED_FRAMES && this.queue.length > 1) {
      const oldest = this.queue.shift() as Block;
      const unplayed = oldest.frames - this.readOffset;
      this.available -= unplayed;
      this.dropped += unplayed;
      this.readOffset = 0;
    }
  }

  process(_inputs: Float32Array[][], outputs: Float32Array[][]): boolean {
    const left = outputs[0]?.[0];
    const right = outputs[0]?.[1];
    if (left && this.started) {
      this.play(left, right);
    } else {
      left?.fill(0);
      right?.fill(0);
    }
    this.postStatsIfDue();
    return true;
  }

  /** Fills one quantum from the queue, silence past its end. */
  private play(left: Float32Array, right: Float32Array | undefined): void {
    const n = left.length;
    if (this.available < n) this.underruns++;
    let written = 0;
    while (written < n && this.queue.length > 0) {
      const block = this.queue[0] as Block;
      const from = this.readOffset;
      const end = Math.min(block.frames, from + n - written);
      // Index by index: a subarray view would allocate on the rendering thread.
      for (let i = from; i < end; i++, written++) {
        left[written] = block.left[i] as number;
        if (right) right[written] = block.right[i] as number;
      }
      if (end === block.frames) {
        this.queue.shift();
        this.readOffset = 0;
      } else {
        this.readOffset = end;
      }
    }
    this.available -= written;
    left.fill(0, written);
    right?.fill(0, written);
  }

  private postStatsIfDue(): void {
    if (currentTime - this.lastStatsTime < STATS_INTERVAL_S) return;
    this.lastStatsTime = currentTime;
    this.port.postMessage({
      type: "stats",
      latencyMs: Math.round((this.available / sampleRate) * 1000),
      bufferedFrames: this.available,
      droppedFrames: this.dropped,
      underruns: this.underruns,
      buffering: !this.started,
    });
  }
}

registerProcessor("system-audio-source-processor", SystemAudioSourceProcessor);

export {};
