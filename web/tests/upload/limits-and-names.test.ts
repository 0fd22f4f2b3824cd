import { describe, expect, it } from "vitest";
import { exportFileName } from "../../src/upload/export-name";
import { fileInfoLine } from "../../src/upload/file-info";
import { fitsUploadLimit, MAX_UPLOAD_BYTES } from "../../src/upload/file-limits";
import { limitPeak } from "../../src/upload/peak-limit";

describe("export names", () => {
  it.each([
    ["song.final.flac", "cover", "mp3", "song.final-cover.mp3"],
    ["song.final.flac", "quick-fx", "wav", "song.final-lofi.wav"],
    ["track.mp3", "quick-fx", "mp3", "track-lofi.mp3"],
    ["noext", "cover", "wav", "noext-cover.wav"],
    [".hidden", "cover", "mp3", ".hidden-cover.mp3"],
  ] as const)("%s in %s mode as %s is %s", (name, mode, format, expected) => {
    expect(exportFileName(name, mode, format)).toBe(expected);
  });
});

describe("size limit", () => {
  it.each([
    [MAX_UPLOAD_BYTES, true],
    [MAX_UPLOAD_BYTES + 1, false],
    [0, true],
  ])("%d bytes fit: %s", (size, fits) => {
    expect(MAX_UPLOAD_BYTES).toBe(104857600);
    expect(fitsUploadLimit(size)).toBe(fits);
  });
});

describe("peak limiting", () => {
  it("scales a loud render down to a peak of 0.98 on every channel alike", () => {
    const left = new Float32Array([0.5, -1.96, 1]);
    const right = new Float32Array([0.98, 0, -0.49]);
    const factor = limitPeak([left, right]);
    expect(factor).toBeCloseTo(0.5, 6);
    expect([...left].map((v) => Number(v.toFixed(4)))).toEqual([0.25, -0.98, 0.5]);
    expect([...right].map((v) => Number(v.toFixed(4)))).toEqual([0.49, 0, -0.245]);
  });

  it.each([
    ["a quiet render", [0.1, -0.2]],
    ["a render exactly at the ceiling", [0.98, -0.5]],
    ["silence", [0, 0]],
  ])("never raises %s", (_, values) => {
    const channel = new Float32Array(values);
    expect(limitPeak([channel])).toBe(1);
    expect([...channel]).toEqual([...new Float32Array(values)]);
  });
});

describe("file line", () => {
  it.each([
    [65.4, 512 * 1024, 2, "1:05 · 512 KB · Stereo"],
    [9, 1024 * 1024, 1, "0:09 · 1.0 MB · Mono"],
    [600, 5.25 * 1024 * 1024, 2, "10:00 · 5.3 MB · Stereo"],
    [0.5, 1000, 2, "0:00 · 1 KB · Stereo"],
  ])("%ds, %d bytes, %d channels", (seconds, bytes, channels, expected) => {
    expect(fileInfoLine(seconds, bytes, channels)).toBe(expected);
  });
});
