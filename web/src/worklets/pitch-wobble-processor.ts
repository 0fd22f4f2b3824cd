// A sine-modulated short delay, heard as wow.

import { RetiringProcessor } from "./base/retiring-processor";

const WOBBLE_RING = 4800;

class PitchWobbleProcessor extends RetiringProcessor {
  static get parameterDescriptors(): AudioParamDescriptor[] {
    return [
      { name: "speed", defaultValue: 0.5, minValue: 0.1, maxValue: 5 },
      { name: "depth", defaultValue: 5, minValue: 0, maxValue: 20 },
    ];
  }

  private readonly rate = sampleRate;
  private readonly left = new Float32Array(WOBBLE_RING);
  private readonly right = new Float32Array(WOBBLE_RING);
  private writePos = 0;
  private phase = 0;

  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean {
    if (this.retired) return false;
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0 || !output || output.length === 0) return true;
    const speedParam = parameters.speed as Float32Array;
    const depthParam = parameters.depth as Float32Array;
    const speedPerFrame = speedParam.length > 1;
    const depthPerFrame = depthParam.length > 1;
    const inL = input[0] as Float32Array;
    const inR = input[1] ?? inL;
    const outL = output[0] as Float32Array;
    const outR = output[1];
    const bufL = this.left;
    const bufR = this.right;
    const rate = this.rate;
    const framesPerMs = rate / 1000;
    let phase = this.phase;
    let writePos = this.writePos;
    // With one speed for the quantum the LFO is advanced by rotation instead of a Math.sin per
    // frame, re-anchored at every quantum so it stays within rounding of the direct formula.
    const step = (2 * Math.PI * (speedParam[0] as number)) / rate;
    const cosStep = Math.cos(step);
    const sinStep = Math.sin(step);
    let sinP = Math.sin(2 * Math.PI * phase);
    let cosP = Math.cos(2 * Math.PI * phase);

    for (let i = 0; i < outL.length; i++) {
      const m = (depthPerFrame ? depthParam[i] : depthParam[0]) as number;
      let lfo: number;
      if (speedPerFrame) {
        lfo = Math.sin(2 * Math.PI * phase);
        phase += (speedParam[i] as number) / rate;
      } else {
        lfo = sinP;
        const next = sinP * cosStep + cosP * sinStep;
        cosP = cosP * cosStep - sinP * sinStep;
        sinP = next;
        phase += (speedParam[0] as number) / rate;
      }
      if (phase >= 1) phase -= 1;
      // One delay for both channels, so left and right wobble together.
      const delay = m * framesPerMs * (0.5 + 0.5 * lfo);
      const pos = writePos - delay + 2 * WOBBLE_RING;
      const whole = Math.floor(pos);
      const frac = pos - whole;
      // whole mod ring without a division: whole is at most writePos + 2 rings.
      let k = whole - 2 * WOBBLE_RING;
      while (k < 0) k += WOBBLE_RING;
      const k1 = k + 1 === WOBBLE_RING ? 0 : k + 1;

      bufL[writePos] = inL[i] as number;
      outL[i] = (bufL[k] as number) * (1 - frac) + (bufL[k1] as number) * frac;
      if (outR) {
        bufR[writePos] = inR[i] as number;
        outR[i] = (bufR[k] as number) * (1 - frac) + (bufR[k1] as number) * frac;
      }
      writePos = writePos + 1 === WOBBLE_RING ? 0 : writePos + 1;
    }
    // Only two delay lines exist; further channels stay silent rather than
    // overwrite channel 0's history.
    for (let c = 2; c < output.length; c++) (output[c] as Float32Array).fill(0);

    this.phase = phase;
    this.writePos = writePos;
    return true;
  }
}

registerProcessor("pitch-wobble-processor", PitchWobbleProcessor);
