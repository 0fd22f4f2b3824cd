const decoded = new Map<string, Uint8Array<ArrayBuffer>>();

/** A committed WebAssembly module's bytes, decoded once per page. */
function wasmBytes(base64: string): Uint8Array<ArrayBuffer> {
  let bytes = decoded.get(base64);
  if (!bytes) {
    bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    decoded.set(base64, bytes);
  }
  return bytes;
}

/**
 * A stereo node of a processor that runs the module in `base64` (handed over as `wasm` in its
 * options, cloned into the worklet with the rest), or null where the context has not loaded the
 * processor's module.
 */
export function wasmProcessorNode(
  context: BaseAudioContext,
  processor: string,
  base64: string,
  options: { processorOptions?: Record<string, unknown>; parameterData?: Record<string, number> },
): AudioWorkletNode | null {
  try {
    return new AudioWorkletNode(context, processor, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      channelCount: 2,
      channelCountMode: "explicit",
      channelInterpretation: "speakers",
      ...(options.parameterData ? { parameterData: options.parameterData } : {}),
      processorOptions: { ...options.processorOptions, wasm: wasmBytes(base64).buffer },
    });
  } catch {
    return null;
  }
}

/** Stops a node made here, or the built-in node in its place, from costing anything more. */
export function retireProcessorNode(node: AudioNode): void {
  node.disconnect();
  if (node instanceof AudioWorkletNode) node.port.postMessage({ type: "retire" });
}
