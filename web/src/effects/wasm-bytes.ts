const decoded = new Map<string, Uint8Array<ArrayBuffer>>();

/**
 * A committed WebAssembly module's bytes, decoded once per page. Hand `.buffer` to a processor
 * in its options: they are cloned into the worklet anyway.
 */
export function wasmBytes(base64: string): Uint8Array<ArrayBuffer> {
  let bytes = decoded.get(base64);
  if (!bytes) {
    bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    decoded.set(base64, bytes);
  }
  return bytes;
}
