// Independent slow level drift of the two channels.

import { RetiringProcessor } from "./base/retiring-processor";

class StereoDriftProcessor extends RetiringProcessor {
  static get parameterDescriptors(): AudioParamDescriptor[] {
    return [
      { name: "speed", defaultValue: 0.1, minValue: 0.01, maxValue: 1 },
      { name: "depth", defaultValue: 0, minValue: 0, maxValue: 0.5 },
    ];
  }

  private readonly rate = sampleRate;
  private phaseL = 0;
  // Starting ahead and running 1.3 times faster keeps the channels out of lockstep.
  private phaseR = 0.7 * Math.PI;

  process(
    inputs: Float32Array[][],
    outputs: Float32Array[][],
    parameters: Record<string, Float32Array>,
  ): boolean {
    if (this.retired) return false;
    const input = inputs[0];
    const output = outputs[0];
    if (!input || input.length === 0 || !output || output.length === 0) return true;
    const speed = (parameters.speed as Float32Array)[0] || 0.1;
    const depth = (parameters.depth as Float32Array)[0] as number;
    const step = (2 * Math.PI * speed) / this.rate;
    const stepR = 1.3 * step;
    const inL = input[0] as Float32Array;
    const inR = input.length >= 2 ? (input[1] as Float32Array) : inL;
    const outL = output[0] as Float32Array;
    const outR = output[1];
    const frames = outL.length;
    let phaseL = this.phaseL;
    let phaseR = this.phaseR;
    // sin(phase) advanced by rotation instead of a Math.sin per frame; re-anchored every quantum,
    // so it stays within rounding of the direct formula.
    const cosStepL = Math.cos(step);
    const sinStepL = Math.sin(step);
    const cosStepR = Math.cos(stepR);
    const sinStepR = Math.sin(stepR);
    let sinL = Math.sin(phaseL);
    let cosL = Math.cos(phaseL);
    let sinR = Math.sin(phaseR);
    let cosR = Math.cos(phaseR);
    const half = 0.5 * depth;

    for (let i = 0; i < frames; i++) {
      const gL = 1 - half - half * sinL;
      const gR = 1 - half - half * sinR;
      outL[i] = (inL[i] ?? 0) * gL;
      if (outR) outR[i] = (inR[i] ?? 0) * gR;
      const nextL = sinL * cosStepL + cosL * sinStepL;
      cosL = cosL * cosStepL - sinL * sinStepL;
      sinL = nextL;
      const nextR = sinR * cosStepR + cosR * sinStepR;
      cosR = cosR * cosStepR - sinR * sinStepR;
      sinR = nextR;
    }
    phaseL += step * frames;
    phaseR += stepR * frames;
    const turn = 2 * Math.PI;
    if (phaseL > turn) phaseL -= turn;
    if (phaseR > turn) phaseR -= turn;
    this.phaseL = phaseL;
    this.phaseR = phaseR;
    return true;
  }
}

registerProcessor("stereo-drift-processor", StereoDriftProcessor);
