import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { wav16 } from "../../../e2e/harness/audio-file";
import type { Signal, Step, UnitName } from "./audio-probe";
import { type Harness, startHarness } from "./harness";

type Probe = typeof import("./audio-probe");

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

async function paramsAfter(
  unit: UnitName,
  steps: Step[],
  paths: string[],
): Promise<Record<string, number>> {
  return h.page.evaluate(
    async ({ unit, steps, paths }) => {
      const probe = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const u = probe.buildUnit(unit, await probe.offlineContext(0.01), steps);
      return Object.fromEntries(paths.map((path) => [path, probe.readPath(u, path)]));
    },
    { unit, steps, paths },
  );
}

// [unit, steps, expected values after the steps]
const SWITCHING: [UnitName, Step[], Record<string, number>][] = [
  ["lowPass", ["off"], { "node.frequency": 20000, "node.Q": 1 }],
  ["lowPass", ["off", 100, "on"], { "node.frequency": 20000 }],
  ["lowPass", ["off", "on", 60], { "node.frequency": 1840, "node.Q": 3.4 }],
  ["lowPass", ["on", 0], { "node.frequency": 4000, "node.Q": 1 }],
  ["lowPass", ["on", 150], { "node.frequency": 400, "node.Q": 5 }],
  ["highPass", ["on", 100], { "node.frequency": 800, "node.Q": 2.7 }],
  ["highPass", ["on", 100, "off"], { "node.frequency": 20, "node.Q": 0.7 }],
  ["highPass", ["off", 100], { "node.frequency": 20, "node.Q": 0.7 }],
  [
    "tapeSaturation",
    ["off", 70, "on"],
    {
      "preTone.gain": -3.5,
      "headBump.gain": 2.45,
      "preGain.gain": 1.595,
      "postTone.frequency": 9600,
      "postTone.Q": 1.12,
      "postGain.gain": 1 / 1.385,
    },
  ],
  [
    "tapeSaturation",
    ["on", 100, "off"],
    { "preTone.gain": 0, "headBump.gain": 0, "preGain.gain": 1, "postTone.frequency": 20000 },
  ],
  [
    "chorus",
    ["on", 100],
    {
      "wet.gain": 0.6,
      "dry.gain": 0.7,
      "depth1.gain": 0.003,
      "depth2.gain": 0.0024,
      "lfo1.frequency": 1.5,
      "lfo2.frequency": 1.5,
    },
  ],
  ["chorus", ["on", 100, "off"], { "wet.gain": 0, "dry.gain": 1, "depth1.gain": 0 }],
  ["chorus", ["on", 100, "off", "on"], { "wet.gain": 0.6, "dry.gain": 0.7, "depth1.gain": 0 }],
  ["chorus", ["off", 100], { "wet.gain": 0, "dry.gain": 1 }],
  ["vinylCrackle", [], { "output.gain": 0 }],
  ["vinylCrackle", ["on", 50], { "output.gain": 0.25 }],
  ["vinylCrackle", ["on", 50, "off"], { "output.gain": 0 }],
  ["vinylCrackle", ["on", 50, "off", "on"], { "output.gain": 0.25 }],
  ["vinylCrackle", ["off", 80, "on"], { "output.gain": 0.4 }],
  ["reverb", [], { "wet.gain": 0.3, "dry.gain": 0.7 }],
  ["reverb", [80, "off"], { "wet.gain": 0, "dry.gain": 1 }],
  ["reverb", ["off", 80, "on"], { "wet.gain": 0.8, "dry.gain": 0.2 }],
  ["reverb", ["on", -20], { "wet.gain": 0, "dry.gain": 1 }],
  ["bitcrusher", ["on", 100], { "param:bitDepth": 4, "param:sampleRateReduction": 20 }],
  ["bitcrusher", ["on", 100, "off"], { "param:bitDepth": 16, "param:sampleRateReduction": 1 }],
  ["bitcrusher", ["off", ["poke", "bitDepth", 7], "off"], { "param:bitDepth": 16 }],
  ["bitcrusher", ["off", 100], { "param:bitDepth": 16 }],
  ["pitchWobble", ["on", 100], { "param:speed": 3, "param:depth": 20 }],
  ["pitchWobble", ["off", ["poke", "depth", 5], "off"], { "param:depth": 0 }],
  ["stereoDrift", ["on", 100], { "param:speed": 0.5, "param:depth": 0.4 }],
  ["stereoDrift", ["on", 100, "off"], { "param:depth": 0 }],
  ["dropout", ["on", 100], { "param:frequency": 0.005, "param:duration": 0.05 }],
  ["dropout", ["on", 100, "off"], { "param:frequency": 0 }],
  ["slowdown", ["on", 100], { "param:rate": 0.5 }],
  ["slowdown", ["on", 30, "off"], { "param:rate": 1 }],
  ["vocalCut", ["on", 100], { "param:amount": 1, "param:lowFreq": 150, "param:highFreq": 6000 }],
  ["vocalCut", ["on", 50], { "param:amount": 0.5, "param:lowFreq": 225, "param:highFreq": 4500 }],
  ["vocalCut", ["on", 50, "off"], { "param:amount": 0 }],
];

describe("effect units: parameters after switching", () => {
  it.each(SWITCHING)("%s after %j", async (unit, steps, expected) => {
    const actual = await paramsAfter(unit, steps, Object.keys(expected));
    for (const [path, value] of Object.entries(expected)) {
      // AudioParams hold 32-bit floats.
      expect(actual[path], path).toBeCloseTo(value, 5 - Math.ceil(Math.log10(Math.abs(value) + 1)));
    }
  });
});

const sine = (frequency: number, amplitude = 0.5): Signal => ({
  kind: "sine",
  frequency,
  amplitude,
});

// [unit, steps, signal, measured frequency, [min, max] dB of it against the input's fundamental]
const TONES: [UnitName, Step[], Signal, number, [number, number]][] = [
  ["lowPass", ["on", 100], sine(5000), 5000, [-47, -41]],
  ["lowPass", ["off"], sine(5000), 5000, [-0.2, 0.2]],
  ["highPass", ["on", 100], sine(100), 100, [-39, -33]],
  ["highPass", ["off"], sine(100), 100, [-0.3, 0.3]],
  ["tapeSaturation", ["on", 100], sine(200, 0.8), 400, [-25, -15]],
  ["tapeSaturation", ["off"], sine(200, 0.8), 400, [-Infinity, -100]],
  ["slowdown", ["on", 100], sine(1000), 500, [-1, 1]],
  ["vocalCut", ["on", 100], sine(1000), 1000, [-Infinity, -20]],
  [
    "vocalCut",
    ["on", 100],
    { kind: "sine", frequency: 1000, amplitude: 0.5, right: { frequency: 1000, amplitude: -0.5 } },
    1000,
    [-0.01, 0.01],
  ],
];

// [unit, steps, [min, max] of max |output − input| over 0.5 s of a 1 kHz sine]
const CHANGES: [UnitName, Step[], [number, number]][] = [
  ["bitcrusher", ["off"], [0, 2 ** -17]],
  ["bitcrusher", ["on", 100], [0.5, Infinity]],
  ["chorus", ["off"], [0, 0]],
  ["chorus", ["on", 100], [0.3, Infinity]],
  ["pitchWobble", ["off"], [0, 0]],
  ["pitchWobble", ["on", 100], [0.5, Infinity]],
  ["stereoDrift", ["off"], [0, 0]],
  ["dropout", ["off"], [0, 0]],
  ["slowdown", ["off"], [0, 0]],
  ["vocalCut", ["off"], [0, 0]],
];

describe("effect units: what they do to the sound", () => {
  it.each(TONES)("%s %j on %j: level at %d Hz", async (unit, steps, signal, probeHz, [lo, hi]) => {
    const level = await h.page.evaluate(
      async ({ unit, steps, signal, probeHz }) => {
        const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
        const { out, dry } = await p.renderUnit(unit, steps, signal, 1);
        // The second half: filters settled, the slowdown well behind the live signal.
        const from = out[0]!.length / 2;
        const input = p.toneAmplitude(dry[0]!, signal.kind === "sine" ? signal.frequency : 0, from);
        return p.db(p.toneAmplitude(out[0]!, probeHz, from) / input);
      },
      { unit, steps, signal, probeHz },
    );
    expect(level).toBeGreaterThanOrEqual(lo);
    expect(level).toBeLessThanOrEqual(hi);
  });

  it.each(CHANGES)("%s %j changes a sine by a bounded amount", async (unit, steps, [lo, hi]) => {
    const change = await h.page.evaluate(
      async ({ unit, steps }) => {
        const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
        const { out, dry } = await p.renderUnit(
          unit,
          steps,
          { kind: "sine", frequency: 1000, amplitude: 0.5 },
          0.5,
        );
        return Math.max(p.maxAbsDiff(out[0]!, dry[0]!), p.maxAbsDiff(out[1]!, dry[1]!));
      },
      { unit, steps },
    );
    expect(change).toBeGreaterThanOrEqual(lo);
    expect(change).toBeLessThanOrEqual(hi);
  });

  it("stereo drift at 100 moves each channel's gain between 0.6 and 1, the two apart", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { out } = await p.renderUnit(
        "stereoDrift",
        ["on", 100],
        { kind: "constant", value: 1 },
        6,
      );
      return {
        left: p.range(out[0]!),
        right: p.range(out[1]!),
        apart: p.maxAbsDiff(out[0]!, out[1]!),
      };
    });
    for (const [min, max] of [r.left, r.right]) {
      expect(min).toBeCloseTo(0.6, 3);
      expect(max).toBeCloseTo(1, 3);
    }
    expect(r.apart).toBeGreaterThan(0.1);
  });

  it("dropout at 100 silences most of a steady signal in gaps", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { out } = await p.renderUnit("dropout", ["on", 100], { kind: "constant", value: 1 }, 2);
      const left = out[0]!;
      return { silent: left.filter((x) => x === 0).length / left.length, range: p.range(left) };
    });
    // 0.005 per frame → a gap every ~200 frames, each 2401 frames long.
    expect(r.silent).toBeGreaterThan(0.7);
    expect(r.silent).toBeLessThan(1);
    expect(r.range).toEqual([0, 1]);
  });

  it("reverb: on at 100 turns an impulse into a tail, off passes it dry", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const measure = async (steps: Step[]) => {
        const { out } = await p.renderUnit("reverb", steps, { kind: "impulse" }, 1);
        return { first: out[0]![0]!, tail: p.rms(out[0]!, 4800, 24000) };
      };
      return { on: await measure(["on", 100]), off: await measure(["off", 100]) };
    });
    expect(r.off).toEqual({ first: 1, tail: 0 });
    expect(r.on.first).toBeLessThan(0.1);
    expect(r.on.tail).toBeGreaterThan(1e-4);
  });

  it("vinyl crackle: a stereo texture while on, silence while off", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const measure = async (steps: Step[]) => {
        const { out } = await p.renderUnit("vinylCrackle", steps, { kind: "silence" }, 2);
        return { level: p.rms(out[0]!), apart: p.maxAbsDiff(out[0]!, out[1]!) };
      };
      return { on: await measure(["on", 100]), off: await measure(["on", 100, "off"]) };
    });
    expect(r.off).toEqual({ level: 0, apart: 0 });
    expect(r.on.level).toBeGreaterThan(0.003);
    expect(r.on.apart).toBeGreaterThan(0.01);
  });
});

/** 16-bit stereo WAV at 48 kHz: a 440 Hz sine left, 660 Hz right, 0.25 s. */
function testWav(): Buffer {
  const frames = 12000;
  const data = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; i++) {
    data.writeInt16LE(Math.round(16000 * Math.sin((2 * Math.PI * 440 * i) / 48000)), i * 4);
    data.writeInt16LE(Math.round(16000 * Math.sin((2 * Math.PI * 660 * i) / 48000)), i * 4 + 2);
  }
  return wav16(data, 48000, 2);
}

describe("vinyl crackle sample path", () => {
  beforeAll(async () => {
    await h.page.route("**/crackle/*", async (route) => {
      const name = new URL(route.request().url()).pathname.split("/").pop();
      if (name === "sample.wav")
        return route.fulfill({ body: testWav(), contentType: "audio/wav" });
      if (name === "missing.mp3") return route.fulfill({ status: 404, body: "" });
      if (name === "garbage.mp3")
        return route.fulfill({ body: "not audio", contentType: "audio/mpeg" });
      return route.abort("connectionrefused");
    });
  });

  async function crackle(path: string, destroyEarly = false) {
    return h.page.evaluate(
      async ({ path, destroyEarly }) => {
        const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
        const { VinylCrackleUnit } = await window.load<
          typeof import("../../src/effects/vinyl-crackle")
        >("/src/effects/vinyl-crackle.ts");
        const context = await p.offlineContext(0.5);
        const unit = new VinylCrackleUnit(context, path);
        const before = unit.source;
        if (destroyEarly) unit.destroy();
        unit.enabled = true;
        unit.setIntensity(100);
        unit.output.connect(context.destination);
        await unit.ready;
        const [left, right] = await p.render(context);
        // The loaded sample loops: frame 12000 + i repeats frame i (0.25 s loop).
        const period = p.maxAbsDiff(left!.subarray(12000, 24000), left!.subarray(0, 12000));
        return {
          before,
          source: unit.source,
          level: p.rms(left!),
          left440: p.toneAmplitude(left!, 440),
          right660: p.toneAmplitude(right!, 660),
          period,
        };
      },
      { path, destroyEarly },
    );
  }

  it("plays a sample that loads, looping, at half the intensity", async () => {
    const r = await crackle("/crackle/sample.wav");
    expect(r.before).toBe("loading");
    expect(r.source).toBe("sample");
    // 16000/32768 full scale × gain 0.5.
    expect(r.left440).toBeCloseTo(0.2441, 3);
    expect(r.right660).toBeCloseTo(0.2441, 3);
    expect(r.period).toBeLessThan(1e-6);
  });

  it.each([
    "/crackle/missing.mp3",
    "/crackle/garbage.mp3",
    "/crackle/refused.mp3",
    "/sounds/vinyl-crackle.mp3",
  ])("falls back to the synthetic texture when %s does not load", async (path) => {
    const r = await crackle(path);
    expect(r.source).toBe("synthetic");
    expect(r.level).toBeGreaterThan(0.003);
  });

  it("starts nothing when destroyed before its sample arrives", async () => {
    const r = await crackle("/crackle/sample.wav", true);
    expect(r.source).toBe("destroyed");
    expect(r.level).toBe(0);
  });
});

describe("worklet wrappers", () => {
  it("take a context, a wrapper exposing one, or a wrapper's own node factory", async () => {
    const results = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { createBitcrusher } = await window.load<typeof import("../../src/effects/bitcrusher")>(
        "/src/effects/bitcrusher.ts",
      );
      const context = await p.offlineContext(0.01);
      let factoryCalls = 0;
      const shapes: Record<string, unknown> = {
        context,
        rawContext: { rawContext: context },
        contextProperty: { context },
        factory: {
          createAudioWorkletNode: (name: string, options?: AudioWorkletNodeOptions) => {
            factoryCalls++;
            return new AudioWorkletNode(context, name, options);
          },
        },
        empty: {},
        notContexts: { rawContext: {}, context: 5 },
        unregistered: new OfflineAudioContext(1, 128, 48000),
      };
      const outcome: Record<string, string> = {};
      for (const [name, shape] of Object.entries(shapes)) {
        try {
          const unit = createBitcrusher(shape as BaseAudioContext);
          unit.enabled = true;
          unit.setIntensity(100);
          outcome[name] = `bitDepth ${unit.param("bitDepth")}`;
        } catch (error) {
          outcome[name] = `${(error as Error).name}: ${(error as Error).message}`;
        }
      }
      return { outcome, factoryCalls };
    });
    const wrapperError = "Error: Audio context wrapper did not expose a BaseAudioContext";
    expect(results.outcome).toMatchObject({
      context: "bitDepth 4",
      rawContext: "bitDepth 4",
      contextProperty: "bitDepth 4",
      factory: "bitDepth 4",
      empty: wrapperError,
      notContexts: wrapperError,
    });
    expect(results.factoryCalls).toBe(1);
    expect(results.outcome.unregistered).toMatch(/^InvalidStateError/);
  });
});

describe("synthetic reverb unit", () => {
  it.each([44100, 48000])(
    "synthesises every profile within the 0.95 peak at %d Hz",
    async (rate) => {
      const responses = await h.page.evaluate(async (rate) => {
        const { ReverbUnit } =
          await window.load<typeof import("../../src/effects/reverb")>("/src/effects/reverb.ts");
        const unit = new ReverbUnit(new OfflineAudioContext(2, 128, rate));
        const out: { profile: string; length: number; peak: number; apart: boolean }[] = [];
        for (const profile of ["studio", "room", "hall", "spring", "cassette"]) {
          unit.setProfile(profile);
          const buffer = unit.response!;
          const [l, r] = [buffer.getChannelData(0), buffer.getChannelData(1)];
          let peak = 0;
          let apart = false;
          for (let i = 0; i < l.length; i++) {
            peak = Math.max(peak, Math.abs(l[i]!), Math.abs(r[i]!));
            apart ||= l[i] !== r[i];
          }
          out.push({ profile: unit.profile, length: buffer.length, peak, apart });
        }
        return out;
      }, rate);
      const seconds = { studio: 0.9, room: 1.4, hall: 3.6, spring: 1.8, cassette: 0.72 };
      for (const r of responses) {
        expect(r.length).toBe(Math.round(seconds[r.profile as keyof typeof seconds] * rate));
        expect(r.peak).toBeGreaterThan(0.05);
        expect(r.peak).toBeLessThanOrEqual(0.95);
        expect(r.apart).toBe(true);
      }
    },
  );

  it("re-synthesises only on a real profile change; an unknown name selects room", async () => {
    const r = await h.page.evaluate(async () => {
      const { ReverbUnit } =
        await window.load<typeof import("../../src/effects/reverb")>("/src/effects/reverb.ts");
      const unit = new ReverbUnit(new OfflineAudioContext(2, 128, 48000));
      const seen: AudioBuffer[] = [];
      const select = (name: string) => {
        unit.setProfile(name);
        if (!seen.includes(unit.response!)) seen.push(unit.response!);
        return `${unit.profile}#${seen.indexOf(unit.response!)}`;
      };
      return [
        "room",
        "hall",
        "hall",
        "room",
        "hall",
        "plate",
        "room",
        "cassette",
        42 as unknown as string,
      ].map(select);
    });
    // #n numbers the distinct responses in order of appearance.
    expect(r).toEqual([
      "room#0",
      "hall#1",
      "hall#1",
      "room#2",
      "hall#3",
      "room#4",
      "room#4",
      "cassette#5",
      "room#6",
    ]);
  });
});
