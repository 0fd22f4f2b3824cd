// Ambience scenes the generator's layers play and the ambience view has no loop for (voices,
// birds, traffic), and the generator's own vinyl loop. One recipe per sound: (random, frames) →
// [left, right].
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
} from "./dsp.mjs";
import { vinyl } from "./recipes.mjs";

const pan = (random) => 0.5 + (random() - 0.5) * 0.9;

function place([left, right], x, at, gain, p) {
  mixInto(left, x, at, gain * Math.cos((p * Math.PI) / 2) * 1.4);
  mixInto(right, x, at, gain * Math.sin((p * Math.PI) / 2) * 1.4);
}

/** A small room: four feedback combs and an all-pass, mixed under the dry sound. */
function room(x, mix, size = 1) {
  const wet = new Float32Array(x.length);
  for (const delay of [1116, 1188, 1277, 1356].map((d) => Math.round(d * size))) {
    const line = new Float32Array(delay);
    for (let i = 0; i < x.length; i++) {
      const k = i % delay;
      const out = line[k];
      line[k] = x[i] + out * 0.78;
      wet[i] += out * 0.25;
    }
  }
  const ap = new Float32Array(556);
  for (let i = 0; i < x.length; i++) {
    const k = i % ap.length;
    const buffered = ap[k];
    ap[k] = wet[i] + buffered * 0.5;
    wet[i] = buffered - wet[i];
  }
  for (let i = 0; i < x.length; i++) x[i] = x[i] * (1 - mix) + wet[i] * mix;
  return x;
}

/**
 * One talker: syllables of a buzzing source through two moving formants, in phrases with pauses.
 * `pitch` is the speaking pitch in Hz; `rate` syllables per second.
 */
function talker(random, n, { pitch, rate, pause }) {
  const out = new Float32Array(n);
  const f1 = new Float32Array(n);
  const f2 = new Float32Array(n);
  const env = new Float32Array(n);
  let t = Math.floor(random() * seconds(1.5));
  while (t < n) {
    const syllables = 2 + Math.floor(random() * 8);
    for (let s = 0; s < syllables && t < n; s++) {
      const len = seconds((0.6 + 0.8 * random()) / rate);
      const a = 300 + random() * 500;
      const b = 900 + random() * 1500;
      for (let i = 0; i < len && t + i < n; i++) {
        const x = i / len;
        env[t + i] = Math.sin(Math.PI * x) ** 0.7;
        f1[t + i] = a;
        f2[t + i] = b;
      }
      t += len;
    }
    t += seconds(pause * (0.4 + random()));
  }
  let phase = 0;
  const contour = wander(n, random, 0.7);
  for (let i = 0; i < n; i++) {
    phase = (phase + (pitch * (0.85 + 0.3 * contour[i])) / RATE) % 1;
    out[i] = (phase * 2 - 1) * env[i];
  }
  const low = biquad(Float32Array.from(out), "bandpass", (i) => f1[i] || 500, 4);
  const high = biquad(out, "bandpass", (i) => f2[i] || 1500, 6);
  return mixInto(low, high, 0, 0.6);
}

/** Many talkers at a distance: `voices` of them, dulled to `far` Hz and roomed. */
function crowd(random, n, { voices, pitch, rate, pause, far, roomMix, level = 1 }) {
  const bed = [new Float32Array(n), new Float32Array(n)];
  for (let v = 0; v < voices; v++) {
    const p = pitch[0] + random() * (pitch[1] - pitch[0]);
    const voice = talker(random, n, { pitch: p, rate, pause });
    place(bed, voice, 0, level * (0.4 + 0.6 * random()), pan(random));
  }
  for (const ch of bed) room(biquad(ch, "lowpass", far), roomMix);
  return bed;
}

/** Room tone: a low air-handling rumble. */
function roomTone(random, n, level, cutoff = 300) {
  return [0, 1].map(() => mul(biquad(pink(n, random), "lowpass", cutoff), level));
}

function addAll(target, source, gain = 1) {
  for (let c = 0; c < 2; c++) mixInto(target[c], source[c], 0, gain);
  return target;
}

/** Cups and spoons: short bright pings. */
function clinks(bed, random, n, perSecond, gain) {
  for (const at of poisson(n, random, perSecond)) {
    const freq = 2200 + random() * 3000;
    const x = ping(freq, 0.04 + random() * 0.08, 0.4, random() * 6.28);
    mixInto(x, ping(freq * 2.7, 0.02, 0.2), 0, 0.3);
    place(bed, x, at, gain * (0.3 + 0.7 * random()), pan(random));
  }
  return bed;
}

function cafe(random, n, { voices, clink, tone, far }) {
  const bed = crowd(random, n, {
    voices,
    pitch: [95, 230],
    rate: 5,
    pause: 0.8,
    far,
    roomMix: 0.35,
  });
  addAll(bed, roomTone(random, n, tone));
  return clinks(bed, random, n, clink, 0.25);
}

/** A bird's call: a few fast chirps, up, down or trilled, high and short. */
function call(random, kind, low) {
  const chirps = 2 + Math.floor(random() * 6);
  const gap = 0.05 + random() * 0.12;
  const length = 0.05 + random() * 0.1;
  const base = low + random() * 2500;
  const out = new Float32Array(seconds(chirps * (length + gap) + 0.1));
  for (let c = 0; c < chirps; c++) {
    const len = seconds(length);
    const x = new Float32Array(len);
    let phase = 0;
    for (let i = 0; i < len; i++) {
      const u = i / len;
      const sweep =
        kind === 0
          ? 1 + 0.6 * u
          : kind === 1
            ? 1.6 - 0.6 * u
            : 1 + 0.08 * Math.sin(2 * Math.PI * 30 * u);
      phase += (2 * Math.PI * base * sweep) / RATE;
      x[i] = Math.sin(phase) * Math.sin(Math.PI * u) ** 2;
    }
    mixInto(out, x, seconds(c * (length + gap)), 1);
  }
  return out;
}

function birds(random, n, { calls, low, kinds, leaves, roomMix }) {
  const bed = [0, 1].map(() => mul(biquad(pink(n, random), "highpass", 1500), leaves));
  for (const ch of bed)
    mul(
      ch,
      wander(n, random, 2).map((v) => 0.5 + v),
    );
  const singers = 3 + Math.floor(random() * 3);
  const voices = Array.from({ length: singers }, () => ({
    kind: kinds[Math.floor(random() * kinds.length)],
    p: pan(random),
    gain: 0.15 + 0.35 * random(),
  }));
  for (const at of poisson(n, random, calls)) {
    const v = voices[Math.floor(random() * voices.length)];
    place(bed, call(random, v.kind, low), at, v.gain, v.p);
  }
  for (const ch of bed) room(ch, roomMix, 1.3);
  return bed;
}

/** A car going by: a swell of rumble and tyre hiss that moves across. */
function traffic(random, n, { cars, horn }) {
  const bed = roomTone(random, n, 1.5, 160);
  for (const at of poisson(n, random, cars)) {
    const len = seconds(3 + random() * 4);
    const tyres = biquad(
      biquad(pink(len, random), "bandpass", (i) => 900 - 500 * (i / len), 0.8),
      "lowpass",
      3500,
    );
    const engine = biquad(brown(len, random), "lowpass", 180);
    const left = random() < 0.5;
    const x = new Float32Array(len);
    for (let i = 0; i < len; i++) {
      const u = i / len;
      x[i] = (tyres[i] + engine[i] * 0.7) * Math.exp(-(((u - 0.5) / 0.2) ** 2));
    }
    const gain = (0.5 + random()) * 1.4;
    // It moves across smoothly: a stepped pan would click.
    for (let i = 0; i < len && at + i < n; i++) {
      const p = 0.15 + 0.7 * (left ? i / len : 1 - i / len);
      bed[0][at + i] += x[i] * gain * Math.cos((p * Math.PI) / 2);
      bed[1][at + i] += x[i] * gain * Math.sin((p * Math.PI) / 2);
    }
  }
  for (const at of poisson(n, random, horn)) {
    const len = seconds(0.25 + random() * 0.3);
    const x = new Float32Array(len);
    for (let i = 0; i < len; i++) {
      const t = i / RATE;
      x[i] =
        (Math.sign(Math.sin(2 * Math.PI * 410 * t)) + Math.sign(Math.sin(2 * Math.PI * 520 * t))) *
        0.5;
    }
    place(bed, biquad(x, "lowpass", 1400), at, 0.08, pan(random));
  }
  return bed;
}

function footsteps(bed, random, n, perSecond, gain) {
  for (const at of poisson(n, random, perSecond)) {
    const steps = 3 + Math.floor(random() * 5);
    const p = pan(random);
    for (let s = 0; s < steps; s++) {
      const x = click(random, 500 + random() * 700, 1.5, 0.06, 0.012);
      place(bed, x, at + seconds(s * (0.5 + random() * 0.08)), gain, p);
    }
  }
  return bed;
}

/** Quiet music from far speakers: a slow chord pad. */
function pad(n, random, level) {
  const chords = [
    [261.6, 329.6, 392],
    [220, 261.6, 329.6],
    [174.6, 220, 261.6],
    [196, 246.9, 293.7],
  ];
  const out = new Float32Array(n);
  const each = Math.floor(n / chords.length);
  chords.forEach((chord, k) => {
    for (const f of chord) {
      const phase = random() * 6.28;
      for (let i = 0; i < each; i++) {
        const fade = Math.min(1, i / seconds(0.8), (each - i) / seconds(0.8));
        out[k * each + i] += Math.sin(phase + (2 * Math.PI * f * i) / RATE) * fade * level;
      }
    }
  });
  return biquad(out, "lowpass", 900);
}

function office(random, n) {
  const bed = roomTone(random, n, 1.2, 250);
  const hum = new Float32Array(n);
  for (let i = 0; i < n; i++) hum[i] = Math.sin((2 * Math.PI * 120 * i) / RATE) * 0.01;
  addAll(bed, [hum, hum]);
  addAll(
    bed,
    crowd(random, n, {
      voices: 3,
      pitch: [100, 210],
      rate: 4.5,
      pause: 2.5,
      far: 1400,
      roomMix: 0.5,
    }),
    0.6,
  );
  // Distant typing: key clicks in bursts.
  let t = seconds(0.3);
  while (t < n) {
    const keys = 3 + Math.floor(random() * 10);
    for (let k = 0; k < keys && t < n; k++) {
      place(
        bed,
        biquad(click(random, 2500 + random() * 1500, 1.5, 0.03, 0.0015), "lowpass", 3000),
        t,
        0.12,
        0.3,
      );
      t += seconds(0.08 + random() * 0.12);
    }
    t += seconds(0.8 + random() * 2.5);
  }
  return bed;
}

function mall(random, n) {
  const bed = crowd(random, n, {
    voices: 12,
    pitch: [100, 260],
    rate: 5,
    pause: 1,
    far: 1600,
    roomMix: 0.6,
  });
  const music = room(pad(n, random, 0.05), 0.5, 1.6);
  addAll(bed, [music, music]);
  addAll(bed, roomTone(random, n, 0.8, 200));
  for (const ch of bed) room(ch, 0.3, 1.8);
  return footsteps(bed, random, n, 0.5, 0.08);
}

function kids(random, n) {
  const bed = crowd(random, n, {
    voices: 6,
    pitch: [240, 380],
    rate: 6.5,
    pause: 0.6,
    far: 3200,
    roomMix: 0.3,
  });
  // Now and then a squeal: a bright glide upwards.
  for (const at of poisson(n, random, 0.25)) {
    const len = seconds(0.3 + random() * 0.4);
    const x = new Float32Array(len);
    let phase = 0;
    const from = 500 + random() * 300;
    for (let i = 0; i < len; i++) {
      const u = i / len;
      phase += (2 * Math.PI * from * (1 + 0.8 * u)) / RATE;
      x[i] = (Math.sin(phase) + 0.3 * Math.sin(2 * phase)) * Math.sin(Math.PI * u);
    }
    place(bed, biquad(x, "lowpass", 3000), at, 0.15, pan(random));
  }
  addAll(bed, roomTone(random, n, 0.5, 400));
  return bed;
}

/** Generator-only ambience: file name (under samples/ambient/), loop seconds, RMS level, recipe. */
export const SCENES = [
  // The generator's vinyl loop: two turns of the record, short so that it is decoded before the
  // music's first note, which waits for it.
  ["vinyl-loop", 3.6, 0.03, vinyl],
  ["cafe-1", 14, 0.06, (r, n) => cafe(r, n, { voices: 9, clink: 0.9, tone: 0.5, far: 2600 })],
  ["cafe-2", 14, 0.04, (r, n) => cafe(r, n, { voices: 3, clink: 0.4, tone: 0.8, far: 2000 })],
  ["cafe-3", 14, 0.05, (r, n) => cafe(r, n, { voices: 6, clink: 0.6, tone: 1.4, far: 1500 })],
  [
    "birds-1",
    16,
    0.04,
    (r, n) => birds(r, n, { calls: 0.8, low: 2400, kinds: [0, 1], leaves: 0.05, roomMix: 0.35 }),
  ],
  [
    "birds-2",
    16,
    0.05,
    (r, n) => birds(r, n, { calls: 2.2, low: 3000, kinds: [0, 1, 2], leaves: 0.025, roomMix: 0.2 }),
  ],
  [
    "birds-3",
    16,
    0.05,
    (r, n) => birds(r, n, { calls: 1.4, low: 1200, kinds: [2, 1], leaves: 0.06, roomMix: 0.3 }),
  ],
  ["office", 14, 0.03, office],
  ["street", 16, 0.07, (r, n) => traffic(r, n, { cars: 0.6, horn: 0.05 })],
  ["mall", 14, 0.05, mall],
  ["kids", 14, 0.05, kids],
];
