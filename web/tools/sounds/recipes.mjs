// One recipe per sound: (random, frames) → [left, right], before looping and mastering.
import {
  biquad,
  brown,
  click,
  mixInto,
  mul,
  ping,
  pink,
  poisson,
  RATE,
  seconds,
  wander,
  white,
} from "./dsp.mjs";

const stereo = (random, n, make) => [make(random, n), make(random, n)];
const pan = (random) => 0.5 + (random() - 0.5) * 0.8;

/** Adds events at `times`, each made by `make`, panned at random. */
function scatter([left, right], random, times, make, gain = 1) {
  for (const at of times) {
    const event = make(random);
    const p = pan(random);
    const level = gain * (0.4 + 0.6 * random());
    mixInto(left, event, at, level * Math.cos((p * Math.PI) / 2) * 1.4);
    mixInto(right, event, at, level * Math.sin((p * Math.PI) / 2) * 1.4);
  }
}

function rainBed(random, n, { low, high, drops, dropGain, body }) {
  const bed = stereo(random, n, (r, k) =>
    biquad(biquad(pink(k, r), "highpass", low), "lowpass", high),
  );
  // Slow swells in the downpour, different per side.
  for (const ch of bed)
    mul(
      ch,
      wander(n, random, 3).map((v) => 0.8 + 0.35 * v),
    );
  if (body) {
    const rumble = stereo(random, n, (r, k) => biquad(brown(k, r), "lowpass", 220));
    for (let c = 0; c < 2; c++) mixInto(bed[c], rumble[c], 0, body);
  }
  scatter(
    bed,
    random,
    poisson(n, random, drops),
    (r) => click(r, 1800 + r() * 4200, 4 + r() * 6, 0.02, 0.003 + r() * 0.004),
    dropGain,
  );
  return bed;
}

function crackles(bed, random, n, perSecond, gain) {
  // Crackles come in little bursts, with an occasional deeper pop.
  const starts = poisson(n, random, perSecond);
  for (const at of starts) {
    const count = 1 + Math.floor(random() * 4);
    const times = [];
    let t = at;
    for (let i = 0; i < count; i++) {
      times.push(t);
      t += seconds(0.004 + random() * 0.03);
    }
    scatter(
      bed,
      random,
      times,
      (r) =>
        r() < 0.12
          ? click(r, 400 + r() * 500, 1.5, 0.05, 0.012)
          : click(r, 1200 + r() * 3500, 1.2 + r() * 2, 0.012, 0.0012 + r() * 0.002),
      gain,
    );
  }
  return bed;
}

function fire(random, n, { roar, flicker, perSecond, crackleGain }) {
  const bed = stereo(random, n, (r, k) => {
    const body = biquad(brown(k, r), "lowpass", 260);
    const breath = biquad(pink(k, r), "bandpass", 700, 0.6);
    return mixInto(body, breath, 0, roar);
  });
  for (const ch of bed)
    mul(
      ch,
      wander(n, random, flicker).map((v) => 0.55 + 0.6 * v),
    );
  return crackles(bed, random, n, perSecond, crackleGain);
}

/** A roll of thunder starting at `at`: a rumble of several overlapping swells. */
function thunder(bed, random, n, at, { crack, length }) {
  const rolls = 3 + Math.floor(random() * 3);
  for (let k = 0; k < rolls; k++) {
    const start = at + seconds(k * (0.4 + random() * 0.9));
    const len = seconds(length * (0.6 + random() * 0.5));
    for (let c = 0; c < 2; c++) {
      const rumble = biquad(brown(len, random), "lowpass", 90 + random() * 90, 0.9);
      const attack = seconds(0.15 + random() * 0.4);
      for (let i = 0; i < len; i++) {
        rumble[i] *= Math.min(1, i / attack) * Math.exp((-3.2 * i) / len);
      }
      mixInto(bed[c], rumble, start, (1 - k * 0.15) * 2.2);
    }
  }
  if (crack) {
    const len = seconds(1.2);
    for (let c = 0; c < 2; c++) {
      const snap = biquad(white(len, random), "lowpass", 2600);
      for (let i = 0; i < len; i++) snap[i] *= Math.exp(-i / seconds(0.18));
      mixInto(bed[c], snap, at, crack);
    }
  }
  void n;
}

function storm(random, n, { strikes, crack, length, rain }) {
  const bed = rainBed(random, n, { low: 500, high: 5000, drops: 40, dropGain: 0.5, body: 0 });
  for (const ch of bed) mul(ch, rain);
  for (const at of strikes) thunder(bed, random, n, seconds(at), { crack, length });
  return bed;
}

/** Waves of `period` seconds: a low surge, then a bright wash that trails it. */
function waves(random, n, { period, surge, wash, sharp }) {
  const bed = stereo(random, n, (r, k) => biquad(pink(k, r), "lowpass", 900));
  const hiss = stereo(random, n, (r, k) => biquad(white(k, r), "highpass", 2200));
  const p = seconds(period);
  const offset = [0, seconds(0.25)];
  for (let c = 0; c < 2; c++) {
    for (let i = 0; i < n; i++) {
      const phase = ((i + offset[c]) % p) / p;
      const rise = Math.min(1, phase / 0.35) ** sharp;
      const body = phase < 0.35 ? rise : Math.exp(-(phase - 0.35) * 4.5);
      const trail =
        phase < 0.4 ? 0 : Math.exp(-(phase - 0.4) * 3.2) * Math.min(1, (phase - 0.4) / 0.05);
      bed[c][i] = bed[c][i] * (0.25 + surge * body) + hiss[c][i] * wash * trail;
    }
  }
  return bed;
}

function wind(random, n) {
  const centre = wander(n, random, 2.5);
  const gust = wander(n, random, 1.7);
  return stereo(random, n, (r, k) => {
    const body = biquad(pink(k, r), "bandpass", (i) => 250 + 700 * centre[i], 0.9);
    const whistle = biquad(white(k, r), "bandpass", (i) => 900 + 600 * centre[i], 14);
    for (let i = 0; i < k; i++) body[i] = (body[i] + whistle[i] * 0.25) * (0.35 + 0.9 * gust[i]);
    return body;
  });
}

/** A struck metal tube: inharmonic partials of a free bar, each with its own decay. */
function tube(freq, random) {
  const partials = [
    [1, 1, 3.2],
    [2.756, 0.45, 1.8],
    [5.404, 0.22, 0.9],
    [8.933, 0.1, 0.5],
  ];
  const out = new Float32Array(seconds(3.6));
  for (const [ratio, gain, decay] of partials) {
    mixInto(out, ping(freq * ratio, decay, 3.6, random() * 6.28), 0, gain);
  }
  return out;
}

function chimes(random, n) {
  const bed = stereo(random, n, (r, k) => biquad(pink(k, r), "bandpass", 500, 0.7));
  for (const ch of bed)
    mul(
      ch,
      wander(n, random, 2).map((v) => 0.04 + 0.08 * v),
    );
  const notes = [784, 880, 1046.5, 1174.7, 1318.5, 1568];
  const clusters = poisson(n, random, 0.5);
  for (const at of clusters) {
    const hits = poisson(seconds(2), random, 3).map((t) => at + t);
    scatter(bed, random, hits, (r) => tube(notes[Math.floor(r() * notes.length)], r), 0.35);
  }
  return bed;
}

/** Typing: words of a few keys, a pause between words, a space bar now and then. */
function typing(random, n, { gap, click: clickGain, thock, lowpass }) {
  const bed = stereo(random, n, (r, k) => mul(pink(k, r), 0.004));
  let t = seconds(0.2);
  while (t < n) {
    const keys = 2 + Math.floor(random() * 7);
    for (let k = 0; k <= keys && t < n; k++) {
      const space = k === keys;
      const make = (r) => {
        const key = new Float32Array(seconds(0.16));
        mixInto(key, click(r, 2500 + r() * 2500, 1.5, 0.03, 0.0015), 0, clickGain);
        mixInto(
          key,
          ping((space ? 150 : 260) + r() * 140, 0.012, 0.1),
          0,
          thock * (space ? 1.4 : 1),
        );
        const release = click(r, 3000 + r() * 2000, 1.5, 0.02, 0.001);
        mixInto(key, release, seconds(0.07 + r() * 0.03), clickGain * 0.35);
        return lowpass ? biquad(key, "lowpass", lowpass) : key;
      };
      scatter(bed, random, [t], make, 1);
      t += seconds(gap[0] + random() * (gap[1] - gap[0]));
    }
    t += seconds(0.25 + random() * 0.6);
  }
  return bed;
}

export function vinyl(random, n) {
  const bed = stereo(random, n, (r, k) => mul(biquad(white(k, r), "highpass", 3000), 0.015));
  // A faint thump once a turn, at 33⅓ rpm.
  const turn = seconds(1.8);
  for (let at = seconds(0.3); at < n; at += turn) {
    const thump = ping(55, 0.03, 0.12);
    mixInto(bed[0], thump, at, 0.05);
    mixInto(bed[1], thump, at, 0.05);
  }
  return crackles(bed, random, n, 22, 0.6);
}

/** Every ambience loop: file id, loop length in seconds, target RMS level, recipe. */
export const AMBIENCE = [
  [
    "rain-1",
    16,
    0.1,
    (r, n) => rainBed(r, n, { low: 400, high: 6000, drops: 70, dropGain: 0.6, body: 0 }),
  ],
  [
    "rain-2",
    16,
    0.13,
    (r, n) => rainBed(r, n, { low: 150, high: 9000, drops: 160, dropGain: 0.8, body: 0.5 }),
  ],
  [
    "rain-3",
    16,
    0.06,
    (r, n) => rainBed(r, n, { low: 1000, high: 5500, drops: 25, dropGain: 1.2, body: 0 }),
  ],
  [
    "fire-1",
    16,
    0.08,
    (r, n) => fire(r, n, { roar: 0.15, flicker: 0.9, perSecond: 7, crackleGain: 2.5 }),
  ],
  [
    "fire-2",
    16,
    0.11,
    (r, n) => fire(r, n, { roar: 0.6, flicker: 0.5, perSecond: 14, crackleGain: 1.6 }),
  ],
  [
    "thunder-1",
    24,
    0.08,
    (r, n) => storm(r, n, { strikes: [3, 14.5], crack: 0, length: 5, rain: 0.25 }),
  ],
  [
    "thunder-2",
    24,
    0.11,
    (r, n) => storm(r, n, { strikes: [2, 13], crack: 1.4, length: 4, rain: 0.3 }),
  ],
  ["waves-1", 24, 0.09, (r, n) => waves(r, n, { period: 8, surge: 0.8, wash: 0.15, sharp: 1 })],
  ["waves-2", 18, 0.12, (r, n) => waves(r, n, { period: 6, surge: 1.4, wash: 0.35, sharp: 0.5 })],
  ["waves-3", 21, 0.09, (r, n) => waves(r, n, { period: 7, surge: 1, wash: 0.25, sharp: 0.8 })],
  ["wind", 20, 0.08, wind],
  ["chimes", 24, 0.05, chimes],
  [
    "keyboard-1",
    12,
    0.05,
    (r, n) => typing(r, n, { gap: [0.11, 0.22], click: 1, thock: 0.6, lowpass: 0 }),
  ],
  [
    "keyboard-2",
    12,
    0.035,
    (r, n) => typing(r, n, { gap: [0.14, 0.26], click: 0.25, thock: 0.8, lowpass: 1800 }),
  ],
  [
    "keyboard-3",
    12,
    0.055,
    (r, n) => typing(r, n, { gap: [0.06, 0.11], click: 0.9, thock: 0.5, lowpass: 0 }),
  ],
  ["vinyl", 18, 0.03, vinyl],
];

/** A soft bell: a bright fundamental over a few quiet overtones. */
export function focusChime(random) {
  const out = new Float32Array(seconds(2.4));
  const partials = [
    [1, 1, 1.1],
    [2, 0.3, 0.6],
    [2.76, 0.12, 0.35],
    [5.4, 0.04, 0.15],
  ];
  for (const [ratio, gain, decay] of partials) {
    mixInto(out, ping(1046.5 * ratio, decay, 2.4, random() * 6.28), 0, gain);
  }
  return out;
}

/** Two lower notes, a fifth apart, falling. */
export function breakChime(random) {
  const out = new Float32Array(seconds(2.6));
  const note = (freq) => {
    const tone = new Float32Array(seconds(2.2));
    for (const [ratio, gain, decay] of [
      [1, 1, 0.9],
      [2, 0.25, 0.45],
      [3, 0.08, 0.25],
    ]) {
      mixInto(tone, ping(freq * ratio, decay, 2.2, random() * 6.28), 0, gain);
    }
    return tone;
  };
  mixInto(out, note(587.3), 0, 1);
  mixInto(out, note(392), seconds(0.38), 1);
  return out;
}

export { RATE };
