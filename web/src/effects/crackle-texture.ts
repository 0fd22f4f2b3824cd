// Sample generators for the synthetic crackle texture: one channel per call, so each channel of a
// layer gets its own random values. `random` is injectable for tests and defaults to Math.random.

export type Random = () => number;

export function hissChannel(
  length: number,
  random: Random = Math.random,
): Float32Array<ArrayBuffer> {
  const out = new Float32Array(length);
  let h = 0;
  for (let i = 0; i < length; i++) {
    h = 0.985 * h + 0.2 * ((2 * random() - 1) * 0.08);
    out[i] = h;
  }
  return out;
}

export function crackleChannel(
  length: number,
  random: Random = Math.random,
): Float32Array<ArrayBuffer> {
  const out = new Float32Array(length);
  for (let i = 0; i < length; i++) {
    if (random() < 0.0012) {
      const clickLength = 24 + Math.floor(160 * random());
      const sign = random() > 0.5 ? 1 : -1;
      const peak = 0.35 + 0.45 * random();
      for (let d = 0; d < clickLength && i + d < length; d++) {
        // Decay and roughness are drawn anew per sample: that gives each click its grain.
        const decay = Math.exp(-d / (6 + 28 * random()));
        out[i + d] = (out[i + d] ?? 0) + sign * peak * decay * (0.8 + 0.4 * random());
      }
    }
    if (random() < 0.006) out[i] = (out[i] ?? 0) + (2 * random() - 1) * 0.12;
  }
  return out;
}

export function rumbleChannel(
  length: number,
  sampleRate: number,
  random: Random = Math.random,
): Float32Array<ArrayBuffer> {
  const out = new Float32Array(length);
  let h = 0;
  let phase = 2 * Math.PI * random();
  const frequency = 0.25 + 0.25 * random();
  const step = (2 * Math.PI * frequency) / sampleRate;
  for (let i = 0; i < length; i++) {
    h = 0.9995 * h + (2 * random() - 1) * 0.0008;
    phase += step;
    out[i] = h + 0.01 * Math.sin(phase);
  }
  return out;
}
