/**
 * Gathers captured blocks into batches of at least `minFrames` stereo frames on their way to the
 * audio thread. WebKitGTK carries every worklet port message through its network process, about
 * twenty system calls a side, so a few larger messages cost far less than one per 10 ms block; the
 * jitter buffer's prefill is several batches deep, so the wait is not heard.
 */
export class BlockBatcher {
  private parts: Float32Array<ArrayBuffer>[] = [];
  private samples = 0;

  constructor(
    private readonly minFrames: number,
    private readonly send: (batch: Float32Array<ArrayBuffer>) => void,
  ) {}

  /** `owned`: the block is the batcher's to keep; otherwise it is copied, as its sender may reuse it. */
  push(block: Float32Array, owned: boolean): void {
    const kept =
      owned && block.buffer instanceof ArrayBuffer
        ? (block as Float32Array<ArrayBuffer>)
        : new Float32Array(block);
    // A block of an odd length would shift every later sample to the other channel: it goes alone.
    if (kept.length % 2 !== 0) {
      this.flush();
      this.send(kept);
      return;
    }
    this.parts.push(kept);
    this.samples += kept.length;
    if (this.samples >= 2 * this.minFrames) this.flush();
  }

  /** Sends what is gathered, if anything. */
  flush(): void {
    const [first, ...rest] = this.parts;
    if (!first) return;
    let batch = first;
    if (rest.length > 0) {
      batch = new Float32Array(this.samples);
      let at = 0;
      for (const part of this.parts) {
        batch.set(part, at);
        at += part.length;
      }
    }
    this.parts = [];
    this.samples = 0;
    this.send(batch);
  }
}
