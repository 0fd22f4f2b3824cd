// Plays the live signal back slower and lower, with a bounded lag.

import { RetiringProcessor } from "./base/retiring-processor";

const SLOW_RING = 131072;
const SLOW_MASK = SLOW_RING - 1;
// Past this lag the read side jumps forward to SLOW_REJOIN frames behind the live signal.
const SLOW_MAX_LAG = SLOW_RING - 4096;
const SLOW_REJOIN = 4096;

class SlowdownProcessor extends RetiringProcessor {
  static get parameterDescriptors(): AudioParamDescriptor[] {
    return [{ name: "rate", defaultValue: 1, minValue: 0.5, maxValue: 1 }];
  }

  private readonly left = new Float32Array(SLOW_RING);
  private readonly right = new Float32Array(SLOW_RING);
  private writePos = 0;
  private readPos = 0;

  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean {
    if (this.retired) return false;
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0 || !output || output.length === 0) return true;
    const rateParam = parameters.rate as Float32Array;
    const ratePerFrame = rateParam.length > 1;
    const inL = input[0] as Float32Array;
    const inR = input[1] ?? inL;
    const outL = output[0] as Float32Array;
    const outR = output[1];
    const bufL = this.left;
    const bufR = this.right;
    let writePos = this.writePos;
    let readPos = this.readPos;

    for (let i = 0; i < outL.length; i++) {
      const r = (ratePerFrame ? rateParam[i] : rateParam[0]) as number;
      const l = inL[i] as number;
      const rr = inR[i] as number;
      bufL[writePos] = l;
      bufR[writePos] = rr;
      writePos = (writePos + 1) & SLOW_MASK;
      if (r >= 0.999) {
        outL[i] = l;
        if (outR) outR[i] = rr;
        readPos = writePos;
        continue;
      }
      readPos += r;
      if (readPos >= SLOW_RING) readPos -= SLOW_RING;
      let lag = writePos - readPos;
      if (lag < 0) lag += SLOW_RING;
      if (lag > SLOW_MAX_LAG) {
        readPos = (writePos - SLOW_REJOIN + SLOW_RING) & SLOW_MASK;
        lag = SLOW_REJOIN;
      }
      if (lag < 1) {
        // The read point lies past the newest frame, where the slot still holds audio from a
        // whole ring ago; play the newest frame instead of blending in that stale one.
        outL[i] = l;
        if (outR) outR[i] = rr;
        continue;
      }
      const k = readPos | 0;
      const f = readPos - k;
      const k1 = (k + 1) & SLOW_MASK;
      outL[i] = (bufL[k] as number) * (1 - f) + (bufL[k1] as number) * f;
      if (outR) outR[i] = (bufR[k] as number) * (1 - f) + (bufR[k1] as number) * f;
    }
    this.writePos = writePos;
    this.readPos = readPos;
    return true;
  }
}

registerProcessor("slowdown-processor", SlowdownProcessor);
