import { execFileSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { LOCAL_AMBIENCE_IDS } from "../../src/init-shared/ambient-catalog";

const SOUNDS = resolve(import.meta.dirname, "../../public/sounds");

interface Decoded {
  rate: number;
  channels: Float32Array[];
}

/** The file as sox decodes it: one array of samples per channel. */
function decode(path: string): Decoded {
  const info = (flag: string) => Number(execFileSync("soxi", [flag, path], { encoding: "utf8" }));
  const rate = info("-r");
  const count = info("-c");
  const raw = execFileSync("sox", [path, "-t", "f32", "-"], { maxBuffer: 256 << 20 });
  const all = new Float32Array(raw.buffer, raw.byteOffset, raw.byteLength / 4);
  const frames = all.length / count;
  const channels = Array.from({ length: count }, (_, c) => {
    const channel = new Float32Array(frames);
    for (let i = 0; i < frames; i++) channel[i] = all[i * count + c] ?? 0;
    return channel;
  });
  return { rate, channels };
}

const peak = (x: Float32Array) => x.reduce((m, v) => Math.max(m, Math.abs(v)), 0);

/**
 * The bend (second difference) of the signal across the wrap, and the 99.9th percentile of its
 * bends inside the loop: a cut that was not crossfaded bends far more than the smooth parts do.
 */
function wrapBend(x: Float32Array): { wrap: number; typicalMax: number } {
  const n = x.length;
  const at = (i: number) => x[((i % n) + n) % n] ?? 0;
  const bend = (i: number) => Math.abs(at(i + 1) - 2 * at(i) + at(i - 1));
  const bends = new Float32Array(n - 2);
  for (let i = 1; i < n - 1; i++) bends[i - 1] = bend(i);
  bends.sort();
  return {
    wrap: Math.max(bend(n - 1), bend(0)),
    typicalMax: bends[Math.floor(bends.length * 0.999)] ?? 0,
  };
}

/**
 * The jump in level across the wrap (log ratio of the RMS of 20 ms after to 20 ms before), and
 * the 99.5th percentile of the same jump at points inside the loop.
 */
function wrapLevelJump(x: Float32Array, rate: number): { wrap: number; typicalMax: number } {
  const n = x.length;
  const w = Math.round(rate * 0.02);
  const at = (i: number) => x[((i % n) + n) % n] ?? 0;
  const level = (from: number) => {
    let sum = 0;
    for (let i = from; i < from + w; i++) sum += at(i) ** 2;
    return Math.sqrt(sum / w) + 1e-6;
  };
  const jump = (p: number) => Math.abs(Math.log(level(p) / level(p - w)));
  const jumps: number[] = [];
  for (let p = w; p < n - w; p += w / 2) jumps.push(jump(p));
  jumps.sort((a, b) => a - b);
  return { wrap: jump(0), typicalMax: jumps[Math.floor(jumps.length * 0.995)] ?? 0 };
}

const CHIMES: [string, number][] = [
  ["chime-focus.mp3", 2.4],
  ["chime-break.mp3", 2.6],
];

// Loop lengths as web/tools/sounds renders them.
const LOOPS: Record<string, number> = {
  "rain-1": 16,
  "rain-2": 16,
  "rain-3": 16,
  "fire-1": 16,
  "fire-2": 16,
  "thunder-1": 24,
  "thunder-2": 24,
  "waves-1": 24,
  "waves-2": 18,
  "waves-3": 21,
  wind: 20,
  chimes: 24,
  "keyboard-1": 12,
  "keyboard-2": 12,
  "keyboard-3": 12,
  vinyl: 18,
};

describe("the app's own sound files", () => {
  it("carry exactly the local ambience the catalog lists, in a few MB", () => {
    const files = readdirSync(join(SOUNDS, "ambience")).sort();
    expect(files).toEqual([...LOCAL_AMBIENCE_IDS].map((id) => `${id}.ogg`).sort());
    expect(Object.keys(LOOPS).sort()).toEqual([...LOCAL_AMBIENCE_IDS].sort());
    const bytes = [
      ...files.map((f) => join(SOUNDS, "ambience", f)),
      ...CHIMES.map(([f]) => join(SOUNDS, f)),
    ]
      .map((path) => statSync(path).size)
      .reduce((a, b) => a + b, 0);
    expect(bytes).toBeLessThan(4 << 20);
  });

  it.each(CHIMES)(
    "%s decodes to about %ss of sound below full scale",
    (file, seconds) => {
      const { rate, channels } = decode(join(SOUNDS, file));
      const [mono] = channels;
      // MP3 adds the encoder's delay and padding: a few hundredths of a second.
      expect(Math.abs(mono!.length / rate - seconds)).toBeLessThan(0.12);
      expect(peak(mono!)).toBeGreaterThan(0.3);
      expect(peak(mono!)).toBeLessThan(0.95);
    },
    30_000,
  );

  it.each(Object.entries(LOOPS))(
    "%s loops %ss exactly, below full scale, without a click at the wrap",
    (id, seconds) => {
      const { rate, channels } = decode(join(SOUNDS, "ambience", `${id}.ogg`));
      expect(channels).toHaveLength(2);
      for (const channel of channels) {
        expect(channel.length).toBe(Math.round(seconds * rate));
        expect(peak(channel)).toBeGreaterThan(0.02);
        expect(peak(channel)).toBeLessThan(0.98);
        const { wrap, typicalMax } = wrapBend(channel);
        expect(wrap, `bend at the wrap ${wrap} vs ${typicalMax}`).toBeLessThanOrEqual(typicalMax);
        const jump = wrapLevelJump(channel, rate);
        expect(
          jump.wrap,
          `level jump at the wrap ${jump.wrap} vs ${jump.typicalMax}`,
        ).toBeLessThanOrEqual(jump.typicalMax);
      }
    },
    30_000,
  );
});
