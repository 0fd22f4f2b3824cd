import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";

/** A decoded audio file: interleaved samples and their layout. */
export interface Decoded {
  rate: number;
  channels: number;
  samples: Float32Array;
  /** Seconds of sound. */
  duration: number;
}

/** A 16-bit PCM WAV file around `data`: interleaved little-endian samples. */
export function wav16(data: Buffer, rate: number, channels: number): Buffer {
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * 2, 28);
  header.writeUInt16LE(channels * 2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

/** A 16-bit WAV of one sine on every channel. */
export function sineWav(
  path: string,
  options: {
    frequency: number;
    seconds: number;
    rate: number;
    channels: number;
    amplitude: number;
  },
): void {
  const { frequency, seconds, rate, channels, amplitude } = options;
  const frames = Math.round(rate * seconds);
  const data = Buffer.alloc(frames * channels * 2);
  for (let i = 0; i < frames; i++) {
    const v = Math.round(amplitude * Math.sin((2 * Math.PI * frequency * i) / rate) * 32767);
    for (let c = 0; c < channels; c++) data.writeInt16LE(v, (i * channels + c) * 2);
  }
  writeFileSync(path, wav16(data, rate, channels));
}

/** Decodes any file sox reads (WAV, MP3) to 32-bit floats. */
export function decodeFile(path: string): Decoded {
  const info = (flag: string) => Number(execFileSync("soxi", [flag, path]).toString().trim());
  const rate = info("-r");
  const channels = info("-c");
  const raw = execFileSync(
    "sox",
    [path, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-"],
    { maxBuffer: 512 * 1024 * 1024 },
  );
  const copy = new Uint8Array(raw.byteLength);
  copy.set(raw);
  const samples = new Float32Array(copy.buffer);
  return { rate, channels, samples, duration: samples.length / channels / rate };
}

export function peakOf(decoded: Decoded): number {
  let peak = 0;
  for (const v of decoded.samples) peak = Math.max(peak, Math.abs(v));
  return peak;
}

/** The strongest frequency between `low` and `high` Hz (1 Hz steps) in the first channel, over
 * `seconds` from the middle of the file. */
export function dominantFrequency(
  decoded: Decoded,
  low: number,
  high: number,
  seconds = 4,
): number {
  const { rate, channels, samples } = decoded;
  const frames = Math.floor(samples.length / channels);
  const count = Math.min(frames, Math.round(seconds * rate));
  const start = Math.max(0, Math.floor((frames - count) / 2));
  let best = low;
  let bestPower = -1;
  for (let f = low; f <= high; f++) {
    const coeff = 2 * Math.cos((2 * Math.PI * f) / rate);
    let s1 = 0;
    let s2 = 0;
    for (let i = 0; i < count; i++) {
      const s0 = (samples[(start + i) * channels] ?? 0) + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = f;
    }
  }
  return best;
}
