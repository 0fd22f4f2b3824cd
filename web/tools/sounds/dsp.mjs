// Small, deterministic building blocks for synthesising the app's sounds offline.

export const RATE = 44100;

/** Mulberry32: a seeded stream of numbers in [0, 1). */
export function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** FNV-1a of a text: each sound's seed comes from its name. */
export function hash(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

export const seconds = (s) => Math.round(s * RATE);

export function white(n, random) {
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) out[i] = random() * 2 - 1;
  return out;
}

/** Pink noise (Paul Kellet's economy filter over white noise). */
export function pink(n, random) {
  const out = new Float32Array(n);
  let b0 = 0;
  let b1 = 0;
  let b2 = 0;
  for (let i = 0; i < n; i++) {
    const w = random() * 2 - 1;
    b0 = 0.99765 * b0 + w * 0.099046;
    b1 = 0.963 * b1 + w * 0.2965164;
    b2 = 0.57 * b2 + w * 1.0526913;
    out[i] = (b0 + b1 + b2 + w * 0.1848) * 0.2;
  }
  return out;
}

/** Brown noise: leaky integrated white noise. */
export function brown(n, random) {
  const out = new Float32Array(n);
  let last = 0;
  for (let i = 0; i < n; i++) {
    last = (last + 0.02 * (random() * 2 - 1)) * 0.998;
    out[i] = last * 3.5;
  }
  return out;
}

/** RBJ biquad, in place. `freq` may be a number or a function of the sample index. */
export function biquad(x, type, freq, q = Math.SQRT1_2) {
  let x1 = 0;
  let x2 = 0;
  let y1 = 0;
  let y2 = 0;
  let b0 = 0;
  let b1 = 0;
  let b2 = 0;
  let a1 = 0;
  let a2 = 0;
  const varying = typeof freq === "function";
  const design = (f) => {
    const w = (2 * Math.PI * Math.min(f, RATE * 0.45)) / RATE;
    const cos = Math.cos(w);
    const alpha = Math.sin(w) / (2 * q);
    const a0 = 1 + alpha;
    if (type === "lowpass") {
      b0 = (1 - cos) / 2 / a0;
      b1 = (1 - cos) / a0;
      b2 = b0;
    } else if (type === "highpass") {
      b0 = (1 + cos) / 2 / a0;
      b1 = -(1 + cos) / a0;
      b2 = b0;
    } else {
      b0 = alpha / a0;
      b1 = 0;
      b2 = -alpha / a0;
    }
    a1 = (-2 * cos) / a0;
    a2 = (1 - alpha) / a0;
  };
  if (!varying) design(freq);
  for (let i = 0; i < x.length; i++) {
    if (varying && i % 32 === 0) design(freq(i));
    const y = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = y;
    x[i] = y;
  }
  return x;
}

/** A smooth random curve in [0, 1]: cosine-interpolated random points every `step` seconds. */
export function wander(n, random, step) {
  const out = new Float32Array(n);
  const every = seconds(step);
  let a = random();
  let b = random();
  for (let i = 0; i < n; i++) {
    const k = i % every;
    if (k === 0 && i > 0) {
      a = b;
      b = random();
    }
    const t = (1 - Math.cos((Math.PI * k) / every)) / 2;
    out[i] = a + (b - a) * t;
  }
  return out;
}

export function mul(x, y) {
  for (let i = 0; i < x.length; i++) x[i] *= typeof y === "number" ? y : y[i];
  return x;
}

/** Adds `y` into `x` at `offset`, scaled by `gain`, within bounds. */
export function mixInto(x, y, offset = 0, gain = 1) {
  const end = Math.min(x.length, offset + y.length);
  for (let i = Math.max(0, offset); i < end; i++) x[i] += y[i - offset] * gain;
  return x;
}

/** Event times of a Poisson process of `perSecond` over `n` samples. */
export function poisson(n, random, perSecond) {
  const times = [];
  let t = 0;
  for (;;) {
    t += -Math.log(1 - random()) / perSecond;
    const at = seconds(t);
    if (at >= n) return times;
    times.push(at);
  }
}

/** An exponentially decaying sine with a short attack. */
export function ping(freq, decay, length, phase = 0) {
  const n = seconds(length);
  const out = new Float32Array(n);
  const attack = seconds(0.002);
  for (let i = 0; i < n; i++) {
    const env = Math.exp(-i / (decay * RATE)) * Math.min(1, i / attack);
    out[i] = env * Math.sin(phase + (2 * Math.PI * freq * i) / RATE);
  }
  return out;
}

/** A short burst of band-passed noise: a click, a droplet, a crackle. */
export function click(random, centre, q, length, decay) {
  const n = seconds(length);
  const burst = white(n, random);
  for (let i = 0; i < n; i++) burst[i] *= Math.exp(-i / (decay * RATE));
  return biquad(burst, "bandpass", centre, q);
}

export function rms(x) {
  let sum = 0;
  for (let i = 0; i < x.length; i++) sum += x[i] * x[i];
  return Math.sqrt(sum / Math.max(1, x.length));
}

/**
 * Folds a render of `loop` + `fade` samples into a loop of `loop` samples whose end runs into its
 * start: the head is an equal-power crossfade of the render's head and its tail.
 */
export function seamless(x, loop, fade) {
  const out = x.slice(0, loop);
  for (let i = 0; i < fade; i++) {
    const t = (i + 0.5) / fade;
    out[i] = x[i] * Math.sin((t * Math.PI) / 2) + x[loop + i] * Math.cos((t * Math.PI) / 2);
  }
  return out;
}

/** Scales both channels to `level` RMS, then soft-limits peaks to `ceiling`. */
export function master(channels, level, ceiling = 0.8) {
  const current = Math.max(...channels.map(rms));
  const gain = current > 0 ? level / current : 0;
  const knee = ceiling * 0.7;
  for (const ch of channels) {
    for (let i = 0; i < ch.length; i++) {
      const v = ch[i] * gain;
      const a = Math.abs(v);
      // Linear up to the knee, then a tanh that meets it with the same slope.
      ch[i] =
        a <= knee
          ? v
          : Math.sign(v) * (knee + (ceiling - knee) * Math.tanh((a - knee) / (ceiling - knee)));
    }
  }
  return channels;
}

/** Fades a one-shot's last `length` seconds to silence. */
export function fadeOut(x, length) {
  const n = Math.min(x.length, seconds(length));
  for (let i = 0; i < n; i++) x[x.length - 1 - i] *= i / n;
  return x;
}

/** 16-bit PCM WAV of one or two channels. */
export function wav(channels) {
  const frames = channels[0].length;
  const count = channels.length;
  const data = Buffer.alloc(frames * count * 2);
  for (let i = 0; i < frames; i++) {
    for (let c = 0; c < count; c++) {
      const v = Math.max(-1, Math.min(1, channels[c][i]));
      data.writeInt16LE(Math.round(v * 32767), (i * count + c) * 2);
    }
  }
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(count, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * count * 2, 28);
  header.writeUInt16LE(count * 2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}
