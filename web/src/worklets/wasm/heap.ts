// What the WebAssembly processors share: their modules (scripts/make-wasm) import nothing and
// leave linear memory to the caller, which lays its buffers out once and never grows it after.

const FLOAT = 4;
const ALIGN = 16;
const PAGE = 65536;

/** What every module built by scripts/make-wasm exports besides its functions. */
export interface WasmExports {
  memory: WebAssembly.Memory;
  __heap_base: WebAssembly.Global;
}

/** The module in `bytes`, compiled and instantiated with no imports. */
export function instantiate<T extends WasmExports>(bytes: ArrayBuffer): T {
  return new WebAssembly.Instance(new WebAssembly.Module(bytes), {}).exports as unknown as T;
}

const aligned = (bytes: number) => Math.ceil(bytes / ALIGN) * ALIGN;

/** Buffers of floats from the module's heap base up, each 16-byte aligned for SIMD loads. */
export class WasmHeap {
  private readonly memory: WebAssembly.Memory;
  private next: number;

  constructor(exports: WasmExports) {
    this.memory = exports.memory;
    this.next = aligned(exports.__heap_base.value as number);
  }

  /** The byte offset of a new buffer of `floats` floats. */
  take(floats: number): number {
    const at = this.next;
    this.next += aligned(floats * FLOAT);
    return at;
  }

  /**
   * Grows the memory to hold every buffer taken, and returns it. Fresh memory is zeroed; the
   * memory never grows after this, so views made on it stay valid.
   */
  commit(): ArrayBuffer {
    const missing = this.next - this.memory.buffer.byteLength;
    if (missing > 0) this.memory.grow(Math.ceil(missing / PAGE));
    return this.memory.buffer;
  }
}
