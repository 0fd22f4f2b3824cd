/**
 * Whole frames out of a byte stream that arrives in chunks of any size: a chunk may end inside a
 * frame, even inside a sample, and the bytes left over wait for the next chunk.
 */
export class FrameAssembler {
  private carry: Uint8Array = new Uint8Array(0);

  constructor(private readonly frameBytes: number) {}

  /** The whole frames that `chunk` completes, in a buffer of their own; null when it completes none. */
  push(chunk: Uint8Array): ArrayBuffer | null {
    const carried = this.carry.byteLength;
    const total = carried + chunk.byteLength;
    const whole = total - (total % this.frameBytes);
    if (whole === 0) {
      this.carry = join(this.carry, chunk);
      return null;
    }
    const taken = whole - carried;
    let frames: ArrayBuffer;
    if (carried === 0 && spansItsBuffer(chunk, taken)) {
      // The usual case: a chunk of whole frames is handed on as it is, without a copy.
      frames = chunk.buffer as ArrayBuffer;
    } else {
      const bytes = new Uint8Array(whole);
      bytes.set(this.carry);
      bytes.set(chunk.subarray(0, taken), carried);
      frames = bytes.buffer;
    }
    this.carry = chunk.slice(taken);
    return frames;
  }
}

function spansItsBuffer(chunk: Uint8Array, length: number): boolean {
  return (
    chunk.buffer instanceof ArrayBuffer &&
    chunk.byteOffset === 0 &&
    chunk.byteLength === length &&
    chunk.buffer.byteLength === length
  );
}

function join(a: Uint8Array, b: Uint8Array): Uint8Array {
  const out = new Uint8Array(a.byteLength + b.byteLength);
  out.set(a);
  out.set(b, a.byteLength);
  return out;
}
