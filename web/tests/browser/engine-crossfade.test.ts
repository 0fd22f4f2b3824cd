import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Harness, startHarness } from "./harness";

type Probe = typeof import("./audio-probe");

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

describe("two stations through one chain", () => {
  it("fades one media element out while the other fades in, then only the new one sounds", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { AudioEngine } = await window.load<typeof import("../../src/engine/audio-engine")>(
        "/src/engine/audio-engine.ts",
      );
      // A looping WAV of one sine at 0.5, as a station's stream would arrive.
      const station = (hz: number) => {
        const rate = 48_000;
        const frames = rate;
        const data = new DataView(new ArrayBuffer(44 + frames * 2));
        const text = (at: number, s: string) => {
          for (let i = 0; i < s.length; i++) data.setUint8(at + i, s.charCodeAt(i));
        };
        text(0, "RIFF");
        data.setUint32(4, 36 + frames * 2, true);
        text(8, "WAVEfmt ");
        data.setUint32(16, 16, true);
        data.setUint16(20, 1, true);
        data.setUint16(22, 1, true);
        data.setUint32(24, rate, true);
        data.setUint32(28, rate * 2, true);
        data.setUint16(32, 2, true);
        data.setUint16(34, 16, true);
        text(36, "data");
        data.setUint32(40, frames * 2, true);
        for (let i = 0; i < frames; i++) {
          data.setInt16(
            44 + i * 2,
            Math.round(0.5 * 32767 * Math.sin((2 * Math.PI * hz * i) / rate)),
            true,
          );
        }
        const element = new Audio(
          URL.createObjectURL(new Blob([data.buffer], { type: "audio/wav" })),
        );
        element.loop = true;
        return element;
      };
      const a = station(1000);
      const b = station(3000);
      const engine = new AudioEngine();
      await engine.init(a);
      const attached = engine.attachElement(b);
      engine.setElementLevel(b, 0);
      const blocks: Float32Array[] = [];
      engine.setProcessedOutputTap((samples) => blocks.push(samples));
      await Promise.all([a.play(), b.play()]);
      const rate = engine.context?.sampleRate ?? 48_000;
      const levels = () => {
        const block = blocks.at(-1);
        if (!block) return [0, 0];
        const left = block.filter((_, i) => i % 2 === 0);
        return [
          p.toneAmplitude(left, 1000, 0, 2048, rate),
          p.toneAmplitude(left, 3000, 0, 2048, rate),
        ];
      };
      const until = async (test: (l: number[]) => boolean, ms: number) => {
        const deadline = performance.now() + ms;
        for (;;) {
          const l = levels();
          if (test(l) || performance.now() > deadline) return l;
          await new Promise((r) => setTimeout(r, 10));
        }
      };
      // The first blocks may catch the element still starting: wait for the station's own level.
      const before = await until(([x = 0]) => x > 0.45, 3000);
      const scheduled = engine.crossfadeElements(a, b, 1500);
      // Equal power: the sum of the two powers stays that of one station all through.
      const overlap = await until(([x = 0, y = 0]) => x > 0.15 && y > 0.15, 1500);
      const after = await until(([x = 1, y = 0]) => x < 0.01 && y > 0.3, 4000);
      engine.destroy();
      return { attached, scheduled, before, overlap, after };
    });
    expect(r.attached).toBe(true);
    expect(r.scheduled).toBe(true);
    expect(r.before[0]).toBeGreaterThan(0.45);
    expect(r.before[1]).toBeLessThan(0.01);
    const [x = 0, y = 0] = r.overlap;
    expect(Math.min(x, y)).toBeGreaterThan(0.15);
    // No bump: the overlap carries no more power than one station alone.
    expect(x ** 2 + y ** 2).toBeLessThan((r.before[0] ?? 0) ** 2 * 1.1);
    expect(r.after[0]).toBeLessThan(0.01);
    expect(r.after[1]).toBeGreaterThan(0.3);
  });
});
