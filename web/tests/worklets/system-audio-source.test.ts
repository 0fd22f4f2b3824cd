import { describe, expect, it } from "vitest";
import { expectSameChannels, loadProcessor } from "./worklet-shim";

const NAME = "system-audio-source-processor";
const scope = globalThis as unknown as { currentTime: number };

/** One output frame: [left, right]. */
type Frame = [number, number];

/** Frames numbered first, first + 1, …: left k, right −k, so every frame and side is told apart. */
function ids(first: number, count: number): Frame[] {
  return Array.from({ length: count }, (_, i): Frame => [first + i, -(first + i)]);
}

function gap(count: number): Frame[] {
  return Array.from({ length: count }, (): Frame => [0, 0]);
}

function interleave(frames: Frame[]): Float32Array {
  return Float32Array.from(frames.flat());
}

/** An interleaved block of the frames `ids(first, count)`. */
const block = (first: number, count: number) => interleave(ids(first, count));

interface Stats {
  type: "stats";
  latencyMs: number;
  bufferedFrames: number;
  droppedFrames: number;
  underruns: number;
  buffering: boolean;
}

type Step = ["send", unknown] | ["play", number];

async function source(rate = 48000) {
  const { processor } = (await loadProcessor(NAME, rate)).create();
  scope.currentTime = 0;
  const heard: Frame[] = [];

  /** Renders 128-frame quanta at a standing clock, so no statistics fall due. */
  function play(quanta: number): void {
    for (let q = 0; q < quanta; q++) {
      const out = [new Float32Array(128).fill(9), new Float32Array(128).fill(9)];
      expect(processor.process([], [out], {})).toBe(true);
      for (let i = 0; i < 128; i++) heard.push([out[0]![i]!, out[1]![i]!]);
    }
  }

  /** The statistics now: a quantum of no frames, after the interval, changes nothing else. */
  function stats(): Stats {
    scope.currentTime += 1;
    const before = processor.port.posted.length;
    processor.process([], [[new Float32Array(0), new Float32Array(0)]], {});
    const posted = processor.port.posted.slice(before);
    expect(posted).toHaveLength(1);
    return posted[0]!.message as Stats;
  }

  function run(steps: Step[]): void {
    for (const [kind, value] of steps) {
      if (kind === "send") processor.port.send(value);
      else play(value);
    }
  }

  return { processor, heard, play, stats, run };
}

function expectHeard(heard: Frame[], expected: Frame[]): void {
  const channels = (frames: Frame[]) => [0, 1].map((c) => Float32Array.from(frames, (f) => f[c]!));
  expectSameChannels(channels(heard), channels(expected));
}

/** The block's bytes and `extra` more, as one ArrayBuffer. */
function withTail(samples: Float32Array, extra: number): ArrayBuffer {
  const bytes = new Uint8Array(samples.byteLength + extra).fill(0x7f);
  bytes.set(new Uint8Array(samples.buffer));
  return bytes.buffer;
}

const send = (payload: unknown): Step => ["send", payload];
const play = (quanta: number): Step => ["play", quanta];
const thousands = (count: number) =>
  Array.from({ length: count }, (_, i) => send(block(1 + 1000 * i, 1000)));

// [case, steps, frames heard, buffered, dropped, underruns, buffering]
const SEQUENCES: [string, Step[], Frame[], number, number, number, boolean][] = [
  ["below the prefill: silence", [send(block(1, 4095)), play(2)], gap(256), 4095, 0, 0, true],
  [
    "the block that completes the prefill plays from the next quantum",
    [send(block(1, 4095)), play(1), send(block(4096, 1)), play(1)],
    [...gap(128), ...ids(1, 128)],
    3968,
    0,
    0,
    false,
  ],
  [
    "quanta run across blocks; a short quantum and each empty one count one underrun",
    [send(block(1, 4000)), send(block(4001, 100)), play(35)],
    [...ids(1, 4100), ...gap(380)],
    0,
    0,
    3,
    false,
  ],
  [
    "after an underrun it does not buffer again: a short block plays at once",
    [send(block(1, 4096)), play(33), send(block(5001, 100)), play(1)],
    [...ids(1, 4096), ...gap(128), ...ids(5001, 100), ...gap(28)],
    0,
    0,
    2,
    false,
  ],
  [
    "passing 12288 drops the oldest block",
    [
      send(block(1, 4096)),
      send(block(4097, 4096)),
      send(block(8193, 4096)),
      send(block(12289, 4096)),
      play(1),
    ],
    ids(4097, 128),
    12160,
    4096,
    0,
    false,
  ],
  [
    "a partly played block that is dropped counts only its unplayed frames",
    [
      send(block(1, 4096)),
      play(1),
      send(block(4097, 4096)),
      send(block(8193, 4096)),
      send(block(12289, 4096)),
      play(1),
    ],
    [...ids(1, 128), ...ids(4097, 128)],
    12160,
    3968,
    0,
    false,
  ],
  [
    "as many old blocks go as the new one needs",
    [...thousands(12), send(block(12001, 5000)), play(1)],
    ids(5001, 128),
    11872,
    5000,
    0,
    false,
  ],
  [
    "a single block over the bound is kept whole",
    [send(block(1, 20000)), play(1)],
    ids(1, 128),
    19872,
    0,
    0,
    false,
  ],
  [
    "the next block drops an oversized one and plays at once",
    [send(block(1, 20000)), play(1), send(block(30001, 100)), play(1)],
    [...ids(1, 128), ...ids(30001, 100), ...gap(28)],
    0,
    19872,
    1,
    false,
  ],
  [
    "an odd sample count leaves the unpaired sample out; fewer than two samples are no block",
    [
      send(Float32Array.from([...block(1, 4096), 99999])),
      send([0.5]),
      send(new Float32Array(0)),
      send([]),
      play(33),
    ],
    [...ids(1, 4096), ...gap(128)],
    0,
    0,
    1,
    false,
  ],
  [
    "a non-finite sample plays as 0, in every payload kind",
    [
      send(block(1, 4090)),
      send(Float32Array.of(Number.NaN, 1, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY)),
      send([null, undefined, 1e40, -1e40, "x", 0.5]),
      send(Float32Array.of(Number.NaN, 2).buffer),
      play(32),
    ],
    [...ids(1, 4090), [0, 1], [0, 0], [0, 0], [0, 0], [0, 0.5], [0, 2]],
    0,
    0,
    0,
    false,
  ],
  [
    "an ArrayBuffer is read as 32-bit floats; a trailing part-float is left out",
    [send(block(1, 4096).buffer), send(withTail(block(4097, 1), 2)), play(33)],
    [...ids(1, 4097), ...gap(127)],
    0,
    0,
    1,
    false,
  ],
  [
    "a Float32Array view is read from its own offset, not its buffer's start",
    [send(block(0, 4097).subarray(2)), play(32)],
    ids(1, 4096),
    0,
    0,
    0,
    false,
  ],
  [
    "a plain array of numbers is converted",
    [send(Array.from(block(1, 4096))), play(32)],
    ids(1, 4096),
    0,
    0,
    0,
    false,
  ],
  [
    "anything else is ignored",
    [
      ...[
        null,
        undefined,
        "1,2,3,4",
        42,
        true,
        {},
        { type: "samples", samples: block(1, 4096) },
        new Int16Array(8192).fill(1),
        new Float64Array(8192).fill(1),
        new DataView(new ArrayBuffer(32768)),
      ].map(send),
      send(block(1, 4095)),
      play(1),
    ],
    gap(128),
    4095,
    0,
    0,
    true,
  ],
];

describe("system audio source: block sequences", () => {
  it.each(SEQUENCES)(
    "%s",
    async (_name, steps, expected, bufferedFrames, droppedFrames, underruns, buffering) => {
      const s = await source();
      s.run(steps);
      expectHeard(s.heard, expected);
      expect(s.processor.port.posted).toEqual([]);
      expect(s.stats()).toEqual({
        type: "stats",
        latencyMs: Math.round((bufferedFrames / 48000) * 1000),
        bufferedFrames,
        droppedFrames,
        underruns,
        buffering,
      });
    },
  );

  it("holds at most 12288 frames after each block and accounts for every frame sent", async () => {
    const s = await source();
    const sizes = [480, 1024, 333, 2048, 4097, 128, 777];
    let sent = 0;
    let dropped = 0;
    for (let round = 0; round < 60; round++) {
      const frames = sizes[round % sizes.length]!;
      s.processor.port.send(block(1 + sent, frames));
      sent += frames;
      const after = s.stats();
      const played = s.heard.filter(([left]) => left !== 0).length;
      expect(after.bufferedFrames).toBeLessThanOrEqual(12288);
      expect(after.bufferedFrames + after.droppedFrames + played).toBe(sent);
      dropped = after.droppedFrames;
      s.play(1);
    }
    expect(dropped).toBeGreaterThan(0);
    const played = s.heard.map(([left]) => left).filter((id) => id !== 0);
    expect(played.every((id, i) => i === 0 || id > played[i - 1]!)).toBe(true);
  });
});

describe("system audio source: statistics", () => {
  it("posts every 0.25 s of context time, on the first quantum at or past each interval", async () => {
    const s = await source();
    const posts: [number, Stats][] = [];
    for (let q = 0; q < 376; q++) {
      scope.currentTime = (q * 128) / 48000;
      if (q === 170) s.processor.port.send(block(1, 4096));
      const before = s.processor.port.posted.length;
      s.processor.process([], [[new Float32Array(128), new Float32Array(128)]], {});
      for (const p of s.processor.port.posted.slice(before)) posts.push([q, p.message as Stats]);
    }
    // 0.25 s is 93.75 quanta of 128 at 48 kHz: due at quantum 94, then every 94 quanta.
    // Playing from quantum 170, the 4096 frames last until 201; 202 to 282 underrun.
    expect(posts.map(([q, m]) => [q, m.buffering, m.bufferedFrames, m.underruns])).toEqual([
      [94, true, 0, 0],
      [188, false, 4096 - 128 * 19, 0],
      [282, false, 0, 81],
    ]);
  });

  // [context rate, frames queued, latencyMs]
  it.each([
    [48000, 4096, 85],
    [44100, 4096, 93],
    [48000, 12288, 256],
    [22050, 4096, 186],
    [96000, 20000, 208],
  ])("at %d Hz, %d queued frames read as %d ms", async (rate, frames, latencyMs) => {
    const s = await source(rate);
    s.processor.port.send(block(1, frames));
    expect(s.stats()).toMatchObject({ latencyMs, bufferedFrames: frames });
  });
});
