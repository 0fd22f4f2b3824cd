import {
  CURVE_POINTS,
  saturationAmount,
  writeSaturationCurve,
} from "../worklets/waveshaper/saturation-curve";
import { wasmProcessorNode } from "./wasm-processor";
import { WAVESHAPER_WASM_BASE64 } from "./waveshaper-wasm";

export const WAVESHAPER_PROCESSOR = "waveshaper-processor";
export const WAVESHAPER_MODULE = `${WAVESHAPER_PROCESSOR}.js`;

/**
 * A node that applies the saturation curve of `amount` (0..1) at four times the rate, as a
 * WaveShaperNode with oversample "4x" does: the WebAssembly processor where the context has it
 * loaded, else that built-in node.
 */
export function createWaveshaper(context: BaseAudioContext, amount: number): AudioNode {
  const shaper = wasmProcessorNode(context, WAVESHAPER_PROCESSOR, WAVESHAPER_WASM_BASE64, {
    parameterData: { amount: saturationAmount(amount) },
  });
  // Without the processor's module in the context: the built-in node.
  if (shaper) return shaper;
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
