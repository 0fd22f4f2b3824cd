import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { expect, it } from "vitest";
import { normalizationScale } from "../../src/effects/convolver";

const ROOT = resolve(import.meta.dirname, "../../..");

it("ships the convolver module its C source builds to", () => {
  const work = mkdtempSync(join(tmpdir(), "hushwave-wasm-"));
  try {
    const built = join(work, "convolver-wasm.ts");
    execFileSync(join(ROOT, "scripts/make-wasm"), [built], { stdio: "pipe" });
    const committed = readFileSync(join(ROOT, "web/src/effects/convolver-wasm.ts"), "utf8");
    expect(readFileSync(built, "utf8")).toBe(committed);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

it.each([
  // RMS 0.5 over both channels at 44.1 kHz: −58 dB over the power.
  {
    channels: [
      [0.5, -0.5],
      [0.5, 0.5],
    ],
    rate: 44_100,
    scale: 10 ** (-58 / 20) / 0.5,
  },
  // The rate scales it, and a silent response is held at the minimum power.
  {
    channels: [
      [0.5, -0.5],
      [0.5, 0.5],
    ],
    rate: 88_200,
    scale: 10 ** (-58 / 20),
  },
  {
    channels: [
      [0, 0],
      [0, 0],
    ],
    rate: 44_100,
    scale: 10 ** (-58 / 20) / 0.000125,
  },
])("normalises a response as the engines' ConvolverNode does", ({ channels, rate, scale }) => {
  const arrays = channels.map((c) => Float32Array.from(c));
  expect(normalizationScale(arrays, rate)).toBeCloseTo(scale, 6);
});
