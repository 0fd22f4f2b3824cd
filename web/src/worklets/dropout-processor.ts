// Random short gaps with 64-frame fades.

import { RetiringProcessor } from "./base/retiring-processor";

const DROPOUT_FADE = 64;

class DropoutProcessor extends RetiringProcessor {
  static get parameterDescriptors(): AudioParamDescriptor[] {
    return [
      { name: "frequency", defaultValue: 0, minValue: 0, maxValue: 0.01 },
      { name: "duration", defaultValue: 0.02, minValue: 0, maxValue: 0.1 },
    ];
  }

  private readonly rate = sampleRate;
  private dropping = false;
  private left = 0;
  private fadePos = 0;

  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean {
    if (this.retired) return false;
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0 || !output || output.length === 0) return true;
    const chance = (parameters.frequency as Float32Array)[0] as number;
    const seconds = (parameters.duration as Float32Array)[0] || 0.02;
    const length = Math.floor(seconds * this.rate);
    const first = input[0] as Float32Array;
    const inR = input[1] ?? first;
    const channels = output.length;
    const outL = output[0] as Float32Array;
    const outR = output[1];
    const frames = outL.length;
    let dropping = this.dropping;
    let left = this.left;
    let fadePos = this.fadePos;

    for (let i = 0; i < frames; i++) {
      if (!dropping && chance > 0 && Math.random() < chance) {
        dropping = true;
        left = length;
        fadePos = 0;
      }
      let gain = 1;
      if (dropping) {
        if (fadePos < DROPOUT_FADE) {
          gain = 1 - fadePos / DROPOUT_FADE;
          fadePos++;
        } else if (left > DROPOUT_FADE) {
          gain = 0;
        } else if (left > 0) {
          gain = 1 - left / DROPOUT_FADE;
        } else {
          dropping = false;
        }
        // Counting down during the fade-out too is what makes short dropouts end abruptly.
        left--;
      }
      outL[i] = (first[i] as number) * gain;
      if (outR) outR[i] = (inR[i] as number) * gain;
      for (let c = 2; c < channels; c++) {
        (output[c] as Float32Array)[i] = ((input[c] ?? first)[i] as number) * gain;
      }
    }
    this.dropping = dropping;
    this.left = left;
    this.fadePos = fadePos;
    return true;
  }
}

registerProcessor("dropout-processor", DropoutProcessor);
