import { describe, expect, it } from "vitest";
import { FrameAssembler } from "../../src/host/frame-assembler";

/** Bytes 0, 1, 2, … cut into chunks of the given sizes, each in a buffer of its own. */
function chunksOf(sizes: number[]): Uint8Array[] {
  let next = 0;
  return sizes.map((size) => Uint8Array.from({ length: size }, () => next++ % 256));
}

describe("FrameAssembler", () => {
  // Stereo 32-bit float frames: 8 bytes, of two 4-byte samples.
  it.each<[string, number[], number[]]>([
    ["whole frames in one chunk", [16], [16]],
    ["a chunk ending inside a sample", [5, 11], [0, 16]],
    ["a chunk ending between the samples of a frame", [12, 4], [8, 8]],
    ["a frame completed and the next begun", [3, 10, 3], [0, 8, 8]],
    ["one byte at a time", Array(16).fill(1), [0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8]],
    ["an empty chunk", [0, 8, 0], [0, 8, 0]],
    ["a trailing part frame stays until completed", [8, 7], [8, 0]],
  ])("%s", (_, sizes, delivered) => {
    const frames = new FrameAssembler(8);
    const chunks = chunksOf(sizes);
    const out = chunks.map((chunk) => frames.push(chunk));
    expect(out.map((buffer) => buffer?.byteLength ?? 0)).toEqual(delivered);
    // Together, in order, the bytes of every whole frame and nothing else.
    const all = out.flatMap((buffer) => (buffer ? [...new Uint8Array(buffer)] : []));
    const sent = chunks.flatMap((chunk) => [...chunk]);
    expect(all).toEqual(sent.slice(0, all.length));
    expect(sent.length - all.length).toBeLessThan(8);
  });

  it("hands a chunk of whole frames on without a copy, and copies only what it must", () => {
    const frames = new FrameAssembler(8);
    const whole = new Uint8Array(24);
    expect(frames.push(whole)).toBe(whole.buffer);
    // A view into a larger buffer must not give that buffer away.
    const backing = new Uint8Array(32).fill(7);
    const view = backing.subarray(8, 24);
    const out = frames.push(view);
    expect(out).not.toBe(backing.buffer);
    expect([...new Uint8Array(out as ArrayBuffer)]).toEqual(Array(16).fill(7));
  });
});
