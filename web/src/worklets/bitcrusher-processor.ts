// Sample-and-hold plus quantisation.

import { RetiringProcessor } from "./base/retiring-processor";

class BitcrusherProcessor extends RetiringProcessor {
  static get parameterDescriptors(): AudioParamDescriptor[] {
    return [
      { name: "bitDepth", defaultValue: 8, minValue: 4, maxValue: 16 },
      { name: "sampleRateReduction", defaultValue: 1, minValue: 1, maxValue: 40 },
    ];
  }

  private readonly held = new Float64Array(2);
  // One counter for all channels, advanced through channel 0's frames before channel 1's: the
  // right channel's hold points are offset from the left, and that offset is part of the sound.
  private counter = 0;

  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean {
    if (this.retired) return false;
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0 || !output) return true;
    const first = input[0] as Float32Array;
    const bitsParam = parameters.bitDepth as Float32Array;
    const holdParam = parameters.sampleRateReduction as Float32Array;
    const bitsPerFrame = bitsParam.length > 1;
    const holdPerFrame = holdParam.length > 1;
    let bits = bitsParam[0] as number;
    let scale = 2 ** bits;
    let hold = holdParam[0] as number;
    let counter = this.counter;

    for (let c = 0; c < output.length; c++) {
      const out = output[c] as Float32Array;
      const x = input[c] ?? first;
      const keeps = c < 2;
      let held = keeps ? (this.held[c] as number) : 0;
      for (let i = 0; i < out.length; i++) {
        if (bitsPerFrame) {
          const b = bitsParam[i] as number;
          if (b !== bits) {
            bits = b;
            scale = 2 ** b;
          }
        }
        if (holdPerFrame) hold = holdParam[i] as number;
        counter += 1;
        if (counter >= hold) {
          counter = 0;
          // Math.round rounds halves upward (toward +∞), which is the intended quantiser.
          if (keeps) held = Math.round((x[i] as number) * scale) / scale;
        }
        out[i] = held;
      }
      if (keeps) this.held[c] = held;
    }
    this.counter = counter;
    return true;
  }
}

registerProcessor("bitcrusher-processor", BitcrusherProcessor);
