import { describe, expect, it } from "vitest";
import { encodeWav, interleave, interleavePcm16, toPcm16 } from "../../src/upload/wav";

const ascii = (bytes: Uint8Array, from: number, length: number) =>
  String.fromCharCode(...bytes.slice(from, from + length));

describe("16-bit conversion", () => {
  it.each([
    [-1, -32768],
    [-2, -32768],
    [1, 32767],
    [1.5, 32767],
    [0, 0],
    [-0.5, -16384],
    [0.5, 16384],
    [Number.NaN, 0],
  ])("%d becomes %d", (sample, expected) => {
    expect(toPcm16(sample)).toBe(expected);
  });
});

describe("WAV file", () => {
  it("writes the 44-byte little-endian header of a stereo file", () => {
    const left = new Float32Array([0, 1, -1]);
    const right = new Float32Array([0.5, -0.5, 0]);
    const bytes = encodeWav([left, right], 44100);
    const view = new DataView(bytes.buffer);
    const dataSize = 3 * 2 * 2;
    expect(bytes.length).toBe(44 + dataSize);
    expect(ascii(bytes, 0, 4)).toBe("RIFF");
    expect(view.getUint32(4, true)).toBe(36 + dataSize);
    expect(ascii(bytes, 8, 4)).toBe("WAVE");
    expect(ascii(bytes, 12, 4)).toBe("fmt ");
    expect(view.getUint32(16, true)).toBe(16);
    expect(view.getUint16(20, true)).toBe(1);
    expect(view.getUint16(22, true)).toBe(2);
    expect(view.getUint32(24, true)).toBe(44100);
    expect(view.getUint32(28, true)).toBe(44100 * 2 * 2);
    expect(view.getUint16(32, true)).toBe(4);
    expect(view.getUint16(34, true)).toBe(16);
    expect(ascii(bytes, 36, 4)).toBe("data");
    expect(view.getUint32(40, true)).toBe(dataSize);
    // Interleaved by frame, left first, with both ends of the range.
    const samples = Array.from({ length: 6 }, (_, i) => view.getInt16(44 + 2 * i, true));
    expect(samples).toEqual([0, 16384, 32767, -16384, -32768, 0]);
  });

  it("writes a mono file with its own byte rate and block align", () => {
    const bytes = encodeWav([new Float32Array([0.25, -0.25])], 22050);
    const view = new DataView(bytes.buffer);
    expect(view.getUint16(22, true)).toBe(1);
    expect(view.getUint32(28, true)).toBe(22050 * 2);
    expect(view.getUint16(32, true)).toBe(2);
    expect(view.getUint32(40, true)).toBe(4);
    expect(bytes.length).toBe(48);
  });
});

describe("interleaving", () => {
  it("orders samples by frame, channel by channel", () => {
    const out = interleave([new Float32Array([1, 2]), new Float32Array([3, 4])]);
    expect([...out]).toEqual([1, 3, 2, 4]);
  });

  it("converts to 16 bits as it interleaves", () => {
    const out = interleavePcm16([new Float32Array([1, -1]), new Float32Array([0.5, 2])]);
    expect([...out]).toEqual([32767, 16384, -32768, 32767]);
  });
});
