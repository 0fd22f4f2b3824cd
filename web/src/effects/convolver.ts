import { CONVOLVER_WASM_BASE64 } from "./convolver-wasm";
import { wasmProcessorNode } from "./wasm-processor";

export const CONVOLVER_PROCESSOR = "convolver-processor";
export const CONVOLVER_MODULE = `${CONVOLVER_PROCESSOR}.js`;

/**
 * The scale a ConvolverNode with `normalize` on gives a response: its RMS power over every
 * channel brought to a fixed calibration. WebKit and Chromium calibrate to −58 dB (0.0012589),
 * not the standard's rounded 0.00125; this matches the engines.
 */
export function normalizationScale(channels: readonly Float32Array[], sampleRate: number): number {
  const GAIN_CALIBRATION = 10 ** (-58 / 20);
  const GAIN_CALIBRATION_SAMPLE_RATE = 44100;
  const MIN_POWER = 0.000125;
  let sum = 0;
  let length = 0;
  for (const channel of channels) {
    for (const v of channel) sum += v * v;
    length = channel.length;
  }
  let power = Math.sqrt(sum / (channels.length * length));
  if (!Number.isFinite(power) || power < MIN_POWER) power = MIN_POWER;
  let scale = (1 / power) * GAIN_CALIBRATION;
  if (sampleRate) scale *= GAIN_CALIBRATION_SAMPLE_RATE / sampleRate;
  if (channels.length === 4) scale *= 0.5;
  return scale;
}

/**
 * A node that convolves its input with a two-channel `response`, normalised as a ConvolverNode
 * would: the WebAssembly processor where the context has it loaded, else a ConvolverNode.
 */
export function createConvolver(context: BaseAudioContext, response: AudioBuffer): AudioNode {
  if (response.numberOfChannels === 2) {
    const channels = [response.getChannelData(0), response.getChannelData(1)];
    const scale = normalizationScale(channels, response.sampleRate);
    const node = wasmProcessorNode(context, CONVOLVER_PROCESSOR, CONVOLVER_WASM_BASE64, {
      processorOptions: { response: channels.map((channel) => channel.map((v) => v * scale)) },
    });
    // Without the processor's module in the context: the built-in node.
    if (node) return node;
  }
  return new ConvolverNode(context, { buffer: response });
}
