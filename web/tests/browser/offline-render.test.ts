import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Harness, startHarness } from "./harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

interface RenderFacts {
  length: number;
  channels: number;
  peak: number;
  sourceLength: number;
}

/** Renders a sine through the offline chain in the page and reports what came out. */
function renderSine(request: {
  amplitude: number;
  channels: number;
  mode: "quick-fx" | "cover";
  style: "classic" | "time-stretch";
  /** Quick FX's settings patch over all-off. */
  enable: Record<string, number>;
}): Promise<RenderFacts> {
  return h.page.evaluate(async (req) => {
    const [render, settings] = await Promise.all([
      window.load<typeof import("../../src/upload/render")>("/src/upload/render.ts"),
      window.load<typeof import("../../src/constants/effect-settings")>(
        "/src/constants/effect-settings.ts",
      ),
    ]);
    const rate = 48_000;
    const source = new AudioBuffer({
      numberOfChannels: req.channels,
      length: rate * 2,
      sampleRate: rate,
    });
    for (let c = 0; c < req.channels; c++) {
      const data = source.getChannelData(c);
      for (let i = 0; i < data.length; i++) {
        data[i] = req.amplitude * Math.sin((2 * Math.PI * 440 * i) / rate);
      }
    }
    const chosen = settings.allOff(settings.defaultEffectSettings());
    for (const [key, intensity] of Object.entries(req.enable)) {
      const entry = chosen[key as keyof typeof chosen] as { enabled: boolean; intensity: number };
      entry.enabled = true;
      entry.intensity = intensity;
    }
    // A stand-in for the host's time-stretch: same tempo, so only the lengths and layout show.
    const stretch = async (stereo: Float32Array, _rate: number, tempo: number) => {
      const frames = Math.ceil(stereo.length / 2 / tempo);
      const out = new Float32Array(frames * 2);
      for (let i = 0; i < frames; i++) {
        const from = Math.min(stereo.length / 2 - 1, Math.floor(i * tempo));
        out[2 * i] = stereo[2 * from] ?? 0;
        out[2 * i + 1] = stereo[2 * from + 1] ?? 0;
      }
      return out;
    };
    const rendered = await render.renderUpload(
      { source, settings: chosen, mode: req.mode, style: req.style },
      { stretch, crackleSamplePath: null },
    );
    let peak = 0;
    for (let c = 0; c < rendered.numberOfChannels; c++) {
      for (const v of rendered.getChannelData(c)) peak = Math.max(peak, Math.abs(v));
    }
    return {
      length: rendered.length,
      channels: rendered.numberOfChannels,
      peak,
      sourceLength: source.length,
    };
  }, request);
}

describe("offline render", () => {
  it("renders Classic slower by the preset's slowdown, within the ceiling", async () => {
    const facts = await renderSine({
      amplitude: 4,
      channels: 2,
      mode: "cover",
      style: "classic",
      enable: {},
    });
    expect(facts.length).toBe(Math.ceil(facts.sourceLength / 0.825));
    expect(facts.channels).toBe(2);
    expect(facts.peak).toBeLessThanOrEqual(Math.fround(0.98));
  });

  it("brings a loud render down to the ceiling", async () => {
    const facts = await renderSine({
      amplitude: 2,
      channels: 2,
      mode: "quick-fx",
      style: "classic",
      enable: { lowPass: 10 },
    });
    expect(facts.peak).toBeCloseTo(0.98, 5);
  });

  it("makes a mono source stereo through the time-stretch", async () => {
    const facts = await renderSine({
      amplitude: 0.5,
      channels: 1,
      mode: "cover",
      style: "time-stretch",
      enable: {},
    });
    expect(facts.channels).toBe(2);
    expect(facts.length).toBe(Math.ceil(facts.sourceLength / 0.825));
  });

  it.each([
    ["keeps a mono source mono in Quick FX", { lowPass: 20 }, 0.25, 1],
    ["slows Quick FX by its slowdown", { slowdown: 100, bitcrusher: 30 }, 0.25, 2],
  ])("%s, and never raises a quiet render", async (_, enable, amplitude, channels) => {
    const facts = await renderSine({
      amplitude,
      channels,
      mode: "quick-fx",
      style: "classic",
      enable,
    });
    expect(facts.channels).toBe(channels);
    const rate = "slowdown" in enable ? 0.5 : 1;
    expect(facts.length).toBe(Math.ceil(facts.sourceLength / rate));
    expect(facts.peak).toBeLessThan(amplitude * 1.2);
    expect(facts.peak).toBeGreaterThan(amplitude * 0.3);
  });
});
