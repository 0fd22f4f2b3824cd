import {
  CURVE_POINTS,
  saturationAmount,
  writeSaturationCurve,
} from "../worklets/waveshaper/saturation-curve";
import { wasmBytes } from "./wasm-bytes";
import { WAVESHAPER_WASM_BASE64 } from "./waveshaper-wasm";

export const WAVESHAPER_PROCESSOR = "waveshaper-processor";
export const WAVESHAPER_MODULE = `${WAVESHAPER_PROCESSOR}.js`;

/**
 * A node that applies the saturation curve of `amount` (0..1) at four times the rate, as a
 * WaveShaperNode with oversample "4x" does: the WebAssembly processor where the context has it
 * loaded, else that built-in node.
 */
export function createWaveshaper(context: BaseAudioContext, amount: number): AudioNode {
  try {
    return new AudioWorkletNode(context, WAVESHAPER_PROCESSOR, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      channelCount: 2,
      channelCountMode: "explicit",
      channelInterpretation: "speakers",
      parameterData: { amount: saturationAmount(amount) },
      // Cloned into the processor with its options.
      processorOptions: { wasm: wasmBytes(WAVESHAPER_WASM_BASE64).buffer },
    });
  } catch {
    // The context has no waveshaper processor (its module was not loaded): the built-in node.
  }
  const node = new WaveShaperNode(context, { oversample: "4x" });
  setWaveshaperAmount(node, amount);
  return node;
}

/** A new amount, from the next quantum on. */
export function setWaveshaperAmount(node: AudioNode, amount: number): void {
  if (node instanceof AudioWorkletNode) {
    const param = node.parameters.get("amount");
    if (param) param.value = saturationAmount(amount);
  } else if (node instanceof WaveShaperNode) {
    node.curve = writeSaturationCurve(amount, new Float32Array(CURVE_POINTS));
  }
}

/** Stops a waveshaper from costing anything more; it is not used again. */
export function retireWaveshaper(node: AudioNode): void {
  node.disconnect();
  if (node instanceof AudioWorkletNode) node.port.postMessage({ type: "retire" });
}
