// The generator's drum library: one kick, snare and hi-hat per kit, each kit set apart by its
// synthesis parameters. A one-shot starts at its onset, so a hit sounds where it is scheduled.
import { biquad, mixInto, RATE, seconds, white } from "./dsp.mjs";

/** Kick: a sine falling from `hi` to `lo` Hz, a click on top, driven into soft clipping. */
export function kick(random, { hi, lo, sweep, decay, click, drive, length = 0.5 }) {
  const n = seconds(length);
  const out = new Float32Array(n);
  let phase = 0;
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    const freq = lo + (hi - lo) * Math.exp(-t / sweep);
    phase += (2 * Math.PI * freq) / RATE;
    const attack = Math.min(1, i / seconds(0.001));
    out[i] = Math.tanh(drive * Math.sin(phase) * Math.exp(-t / decay) * attack) / Math.tanh(drive);
  }
  const snap = biquad(white(seconds(0.012), random), "bandpass", 3000, 0.8);
  for (let i = 0; i < snap.length; i++) snap[i] *= Math.exp(-i / seconds(0.002));
  return mixInto(out, snap, 0, click);
}

/** Snare: a short drum-head tone under a burst of high-passed noise. */
export function snare(random, { tone, toneDecay, noiseDecay, bright, body, snap, length = 0.4 }) {
  const n = seconds(length);
  const head = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    head[i] =
      (Math.sin(2 * Math.PI * tone * t) + 0.5 * Math.sin(2 * Math.PI * tone * 1.6 * t)) *
      Math.exp(-t / toneDecay);
  }
  const wires = biquad(white(n, random), "highpass", bright);
  for (let i = 0; i < n; i++) wires[i] *= Math.exp(-i / (noiseDecay * RATE));
  const out = mixInto(new Float32Array(n), head, 0, body);
  mixInto(out, wires, 0, snap);
  for (let i = 0; i < Math.min(n, seconds(0.0008)); i++) out[i] *= i / seconds(0.0008);
  return out;
}

const METAL = [205.3, 304.4, 369.6, 522.7, 540, 800];

/** Hi-hat: six detuned square waves (a metal plate's clang) and noise, high-passed. */
export function hat(random, { pitch, decay, noise, cutoff, length = 0.25 }) {
  const n = seconds(length);
  const out = new Float32Array(n);
  const phases = METAL.map(() => random());
  for (let i = 0; i < n; i++) {
    let clang = 0;
    for (let k = 0; k < METAL.length; k++) {
      const cycle = (phases[k] + (METAL[k] * pitch * i) / RATE) % 1;
      clang += cycle < 0.5 ? 1 : -1;
    }
    out[i] = (clang / METAL.length) * (1 - noise) + (random() * 2 - 1) * noise;
  }
  biquad(out, "highpass", cutoff, 1.2);
  biquad(out, "highpass", cutoff * 0.8);
  for (let i = 0; i < n; i++) {
    out[i] *= Math.exp(-i / (decay * RATE)) * Math.min(1, i / seconds(0.0005));
  }
  return out;
}

/** The kit's colour over all three: tape dulling, crunch (fewer bits, held samples), hiss. */
export function colour(x, random, { dull, bits, hold, hiss }) {
  if (dull) biquad(x, "lowpass", dull);
  if (bits) {
    const steps = 2 ** (bits - 1);
    let held = 0;
    for (let i = 0; i < x.length; i++) {
      if (i % hold === 0) held = Math.round(x[i] * steps) / steps;
      x[i] = held;
    }
  }
  if (hiss) {
    for (let i = 0; i < x.length; i++) {
      x[i] += (random() * 2 - 1) * hiss * Math.exp(-i / seconds(0.2));
    }
  }
  return x;
}

const K = (hi, lo, sweep, decay, click, drive) => ({ hi, lo, sweep, decay, click, drive });
const S = (tone, toneDecay, noiseDecay, bright, body, snap) => ({
  tone,
  toneDecay,
  noiseDecay,
  bright,
  body,
  snap,
});
const H = (pitch, decay, noise, cutoff) => ({ pitch, decay, noise, cutoff });
const C = (dull, bits = 0, hold = 1, hiss = 0) => ({ dull, bits, hold, hiss });

/** Every kit: id, kick, snare, hat, colour. */
export const KITS = [
  [
    "vinyl-classic",
    K(140, 48, 0.035, 0.22, 0.25, 2),
    S(190, 0.06, 0.16, 1800, 0.5, 0.8),
    H(1, 0.05, 0.3, 7000),
    C(7000, 0, 1, 0.01),
  ],
  [
    "og-boom-bap",
    K(160, 52, 0.03, 0.3, 0.5, 3.5),
    S(210, 0.05, 0.2, 1500, 0.6, 1),
    H(1.05, 0.04, 0.35, 7500),
    C(9000),
  ],
  [
    "dusty-crate",
    K(120, 45, 0.045, 0.26, 0.15, 2.5),
    S(180, 0.07, 0.18, 1200, 0.55, 0.7),
    H(0.9, 0.06, 0.5, 6000),
    C(4500, 0, 1, 0.02),
  ],
  [
    "soft-touch",
    K(100, 50, 0.05, 0.2, 0.05, 1.2),
    S(230, 0.04, 0.1, 2500, 0.3, 0.5),
    H(1.1, 0.03, 0.25, 8500),
    C(8000),
  ],
  [
    "night-light",
    K(110, 42, 0.06, 0.35, 0.08, 1.5),
    S(170, 0.08, 0.22, 2000, 0.45, 0.55),
    H(0.95, 0.08, 0.4, 8000),
    C(6000),
  ],
  [
    "lofi-girl",
    K(130, 50, 0.04, 0.24, 0.2, 2),
    S(200, 0.05, 0.14, 1700, 0.5, 0.75),
    H(1, 0.045, 0.3, 7200),
    C(5500, 0, 1, 0.015),
  ],
  [
    "crunchy-tape",
    K(150, 55, 0.03, 0.22, 0.35, 5),
    S(220, 0.05, 0.15, 1300, 0.65, 1),
    H(1.2, 0.05, 0.45, 6500),
    C(6500, 10, 1, 0.01),
  ],
  [
    "heavy-muddy",
    K(95, 38, 0.08, 0.45, 0.1, 4),
    S(150, 0.1, 0.25, 900, 0.8, 0.6),
    H(0.8, 0.07, 0.6, 5000),
    C(3500),
  ],
  [
    "duty-vinyl",
    K(125, 46, 0.04, 0.28, 0.2, 2.2),
    S(185, 0.06, 0.2, 1600, 0.5, 0.8),
    H(0.98, 0.06, 0.35, 6800),
    C(5000, 0, 1, 0.03),
  ],
  [
    "beat-tape",
    K(145, 50, 0.035, 0.26, 0.3, 3),
    S(205, 0.05, 0.17, 1400, 0.55, 0.9),
    H(1.08, 0.035, 0.3, 7800),
    C(7500, 12, 1),
  ],
  [
    "offbeat-swing",
    K(115, 52, 0.04, 0.18, 0.1, 1.4),
    S(240, 0.035, 0.12, 3000, 0.25, 0.6),
    H(1.15, 0.09, 0.2, 9000),
    C(10000),
  ],
  [
    "8bit-crunch",
    K(170, 60, 0.025, 0.2, 0.4, 6),
    S(260, 0.04, 0.13, 2200, 0.5, 0.9),
    H(1.3, 0.04, 0.7, 7000),
    C(12000, 6, 4),
  ],
  [
    "smooth-iconic",
    K(135, 47, 0.04, 0.3, 0.2, 1.8),
    S(195, 0.06, 0.18, 2100, 0.45, 0.8),
    H(1.02, 0.05, 0.28, 8200),
    C(11000),
  ],
  [
    "thump-bottles",
    K(105, 40, 0.06, 0.4, 0.3, 3),
    S(320, 0.09, 0.08, 2600, 0.9, 0.35),
    H(1.4, 0.03, 0.15, 6000),
    C(8000),
  ],
  [
    "soft-slide",
    K(90, 44, 0.07, 0.3, 0.03, 1.1),
    S(175, 0.07, 0.3, 2800, 0.25, 0.45),
    H(0.92, 0.11, 0.3, 9500),
    C(6500),
  ],
  [
    "pick-me-up",
    K(155, 54, 0.028, 0.2, 0.45, 2.8),
    S(250, 0.04, 0.12, 2400, 0.4, 1.1),
    H(1.25, 0.035, 0.3, 8800),
    C(12000),
  ],
];
