/** Quantises −1..1 onto 2^bits steps each way. */
export function bitcrusherCurve(bits: number): Float32Array<ArrayBuffer> {
  const points = 4096;
  const levels = 2 ** bits;
  const curve = new Float32Array(points);
  for (let n = 0; n < points; n++) {
    const x = (n / (points - 1)) * 2 - 1;
    curve[n] = Math.round(x * levels) / levels;
  }
  return curve;
}

export function saturationCurve(): Float32Array<ArrayBuffer> {
  const points = 1024;
  const curve = new Float32Array(points);
  for (let n = 0; n < points; n++) {
    const x = (n / (points - 1)) * 2 - 1;
    curve[n] = Math.tanh(1.5 * x);
  }
  return curve;
}

/** Silent before the reflections start, seconds. */
export const REVERB_PRE_DELAY = 0.01;

/**
 * A stereo reverb response: white noise, silent for the pre-delay, then an exponential decay that
 * reaches silence (−60 dB) at the end of `decay` seconds.
 */
export function reverbImpulse(
  sampleRate: number,
  decay: number,
  random: () => number = Math.random,
): [Float32Array<ArrayBuffer>, Float32Array<ArrayBuffer>] {
  const length = Math.max(1, Math.round((decay + REVERB_PRE_DELAY) * sampleRate));
  const start = Math.round(REVERB_PRE_DELAY * sampleRate);
  const rate = Math.log(1000) / Math.max(decay, 1e-3);
  const channel = () => {
    const data = new Float32Array(length);
    for (let i = start; i < length; i++) {
      const t = (i - start) / sampleRate;
      data[i] = (random() * 2 - 1) * Math.exp(-rate * t);
    }
    return data;
  };
  return [channel(), channel()];
}
