// Removes the centre of the stereo image within a vocal band.

import { RetiringProcessor } from "./base/retiring-processor";

class VocalCutProcessor extends RetiringProcessor {
  static get parameterDescriptors(): AudioParamDescriptor[] {
    return [
      { name: "amount", defaultValue: 0, minValue: 0, maxValue: 1 },
      { name: "lowFreq", defaultValue: 200, minValue: 80, maxValue: 500 },
      { name: "highFreq", defaultValue: 5000, minValue: 2000, maxValue: 8000 },
    ];
  }

  private readonly rate = sampleRate;
  private lp = 0;
  private hp = 0;

  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean {
    if (this.retired) return false;
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0 || !output || output.length === 0) return true;
    const amount = (parameters.amount as Float32Array)[0] as number;

    if (amount === 0 || input.length < 2 || output.length < 2) {
      // A plain copy that leaves the filter states where they were.
      for (let c = 0; c < input.length && c < output.length; c++) {
        (output[c] as Float32Array).set(input[c] as Float32Array);
      }
      return true;
    }

    const low = (parameters.lowFreq as Float32Array)[0] || 200;
    const high = (parameters.highFreq as Float32Array)[0] || 5000;
    const cH = Math.exp((-2 * Math.PI * high) / this.rate);
    const cL = Math.exp((-2 * Math.PI * low) / this.rate);
    const inL = input[0] as Float32Array;
    const inR = input[1] as Float32Array;
    const outL = output[0] as Float32Array;
    const outR = output[1] as Float32Array;
    let lp = this.lp;
    let hp = this.hp;

    for (let i = 0; i < outL.length; i++) {
      const l = inL[i] as number;
      const r = inR[i] as number;
      const mid = (l + r) / 2;
      lp = lp * cH + mid * (1 - cH);
      hp = hp * cL + lp * (1 - cL);
      // Only the mid signal between the two corners is removed; the side passes untouched.
      const cut = (lp - hp) * amount;
      outL[i] = l - cut;
      outR[i] = r - cut;
    }
    this.lp = lp;
    this.hp = hp;
    return true;
  }
}

registerProcessor("vocal-cut-processor", VocalCutProcessor);
