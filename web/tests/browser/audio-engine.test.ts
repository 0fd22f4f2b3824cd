import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { EffectSettings } from "../../src/constants/effect-settings";
import { type Harness, startHarness } from "./harness";

type Probe = typeof import("./audio-probe");
type Settings = typeof import("../../src/constants/effect-settings");
type Patch = { [K in keyof EffectSettings]?: Partial<EffectSettings[K]> };

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

const on = (intensity: number) => ({ enabled: true, intensity });

describe("audio engine routing", () => {
  // [case, record patch over the all-off defaults, path gains, [min, max] dB of the probe tone, probe Hz]
  const ROUTES: [string, Patch, [number, number], [number, number], number][] = [
    ["every entry off: dry path only", {}, [1, 0], [-0.001, 0.001], 5000],
    [
      "equalizer only: the processed path, all units neutral",
      { equalizer: { enabled: true } },
      [0, 1],
      [-0.5, 0.5],
      1000,
    ],
    [
      "low-pass at 100: the processed path, 5 kHz cut",
      { lowPass: on(100) },
      [0, 1],
      [-47, -41],
      5000,
    ],
  ];

  it.each(ROUTES)("%s", async (_name, patch, [dry, processed], [lo, hi], probeHz) => {
    const r = await h.page.evaluate(
      async ({ patch, probeHz }) => {
        const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
        const { normalize } = await window.load<Settings>("/src/constants/effect-settings.ts");
        const { engine, context } = await p.offlineEngine(0.5);
        engine.connectNode(p.stereoSine(context, { frequency: probeHz, amplitude: 0.5 }));
        engine.setEffects(normalize(patch));
        const [left] = await p.render(context);
        return { gains: engine.gains!, level: p.db(p.toneAmplitude(left!, probeHz, 12000) / 0.5) };
      },
      { patch, probeHz },
    );
    expect([r.gains.dryBypass, r.gains.processed]).toEqual([dry, processed]);
    expect(r.level).toBeGreaterThanOrEqual(lo);
    expect(r.level).toBeLessThanOrEqual(hi);
  });

  // [case, record patch, source active, crackle heard]
  const GATE: [string, Patch, boolean, boolean][] = [
    ["crackle on, source active", { vinylCrackle: on(100) }, true, true],
    ["crackle on, source inactive", { vinylCrackle: on(100) }, false, false],
    [
      "crackle off, another effect on",
      { lowPass: on(50), vinylCrackle: { intensity: 100 } },
      true,
      false,
    ],
    ["every entry off", { vinylCrackle: { intensity: 100 } }, true, false],
  ];

  it.each(GATE)("crackle texture: %s", async (_name, patch, active, heard) => {
    const level = await h.page.evaluate(
      async ({ patch, active }) => {
        const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
        const { normalize } = await window.load<Settings>("/src/constants/effect-settings.ts");
        const { engine, context } = await p.offlineEngine(1);
        engine.setEffects(normalize(patch));
        engine.setSourceActive(active);
        const [left] = await p.render(context);
        return p.rms(left!);
      },
      { patch, active },
    );
    if (heard) expect(level).toBeGreaterThan(0.003);
    else expect(level).toBe(0);
  });

  it("applies each entry switch first, then its intensity, and the reverb profile between", async () => {
    const patches: Patch[] = [
      { lowPass: on(100), reverb: { ...on(80), profile: "hall" } },
      { lowPass: on(100), reverb: { ...on(80), profile: "hall" } },
      { reverb: { ...on(80), profile: "plate" } },
      { reverb: { enabled: false, intensity: 80 } },
    ];
    const r = await h.page.evaluate(async (patches) => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { normalize } = await window.load<Settings>("/src/constants/effect-settings.ts");
      const { engine } = await p.offlineEngine(0.1);
      const u = engine.units!;
      const seen: { cutoff: number; profile: string; response: AudioBuffer | null; wet: number }[] =
        [];
      for (const patch of patches) {
        engine.setEffects(normalize(patch));
        seen.push({
          cutoff: u.lowPass.node.frequency.value,
          profile: u.reverb.profile,
          response: u.reverb.response,
          wet: u.reverb.wet.gain.value,
        });
      }
      return seen.map(({ response, ...rest }) => ({
        ...rest,
        sameResponse: response === seen[0]!.response,
      }));
    }, patches);
    expect(r).toEqual([
      { cutoff: 400, profile: "hall", wet: expect.closeTo(0.8, 6), sameResponse: true },
      { cutoff: 400, profile: "hall", wet: expect.closeTo(0.8, 6), sameResponse: true },
      { cutoff: 20000, profile: "room", wet: expect.closeTo(0.8, 6), sameResponse: false },
      { cutoff: 20000, profile: "room", wet: 0, sameResponse: false },
    ]);
  });
});

describe("audio engine sources", () => {
  it.each([
    ["capture", "ambience"],
    ["ambience", "capture"],
  ])(
    "sums a capture and an ambience layer; detaching the %s leaves the %s untouched",
    async (gone, kept) => {
      const r = await h.page.evaluate(async (gone) => {
        const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
        const { engine, context } = await p.offlineEngine(1);
        // Ambience passes beside the volume: at half volume only the program's level halves.
        engine.setVolume(0.5);
        const handles = {
          capture: engine.sources!.attach(
            "capture",
            p.stereoSine(context, { frequency: 1000, amplitude: 0.5 }),
            { owned: false },
          ),
          ambience: engine.sources!.attach(
            "ambience",
            p.stereoSine(context, { frequency: 3000, amplitude: 0.5 }),
            { owned: true },
          ),
        };
        context.suspend(0.5).then(() => {
          handles[gone as keyof typeof handles].detach();
          context.resume();
        });
        const [left] = await p.render(context);
        const levels = (from: number, to: number) => {
          const [a, b] = [from, to].map((seconds) => Math.round(seconds * p.RATE));
          return {
            capture: p.toneAmplitude(left!, 1000, a, b),
            ambience: p.toneAmplitude(left!, 3000, a, b),
          };
        };
        return { before: levels(0.1, 0.45), after: levels(0.55, 0.95) };
      }, gone);
      expect(r.before.capture).toBeCloseTo(0.25, 3);
      expect(r.before.ambience).toBeCloseTo(0.5, 3);
      const after = r.after as Record<string, number>;
      const before = r.before as Record<string, number>;
      expect(after[gone]).toBeLessThan(1e-4);
      expect(after[kept]).toBeCloseTo(before[kept]!, 4);
    },
  );

  it("a second node replaces the first", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { engine, context } = await p.offlineEngine(0.5);
      engine.connectNode(p.stereoSine(context, { frequency: 1000, amplitude: 0.5 }));
      engine.connectNode(p.stereoSine(context, { frequency: 3000, amplitude: 0.5 }));
      const [left] = await p.render(context);
      return { first: p.toneAmplitude(left!, 1000), second: p.toneAmplitude(left!, 3000) };
    });
    expect(r.first).toBeLessThan(1e-4);
    expect(r.second).toBeCloseTo(0.5, 3);
  });

  it.each([
    ["bypass", {}],
    ["processed", { lowPass: on(0) }],
  ] as [string, Patch][])(
    "disconnectStream after connectNode silences the %s path and keeps the node's own links",
    async (_name, patch) => {
      const r = await h.page.evaluate(async (patch) => {
        const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
        const { normalize } = await window.load<Settings>("/src/constants/effect-settings.ts");
        const { engine, context } = await p.offlineEngine(0.5);
        const node = p.stereoSine(context, { frequency: 1000, amplitude: 0.5 });
        // The caller's own connection, which the engine must leave alone.
        const elsewhere = new AnalyserNode(context, { fftSize: 2048 });
        node.connect(elsewhere);
        engine.setEffects(normalize(patch));
        engine.connectNode(node);
        engine.disconnectStream();
        let callerStillFed = false;
        context.suspend(0.25).then(() => {
          const data = new Float32Array(2048);
          elsewhere.getFloatTimeDomainData(data);
          callerStillFed = p.rms(data) > 0.1;
          context.resume();
        });
        const [left] = await p.render(context);
        return { level: p.rms(left!), callerStillFed };
      }, patch);
      expect(r).toEqual({ level: 0, callerStillFed: true });
    },
  );
});

describe("audio engine output", () => {
  it("taps blocks of 2048 interleaved frames at the volume while the monitor is silenced", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { engine, context } = await p.offlineEngine(1);
      const source = p.patternSource(context, 1);
      engine.connectNode(source.node);
      engine.setVolume(0.5);
      engine.setMonitorPlaybackEnabled(false);
      const blocks: Float32Array[] = [];
      p.tapFromStart(engine, context, (samples) => blocks.push(samples));
      const [left] = await p.render(context);
      await p.settle(blocks);
      // Every block against the source at half volume, left then right.
      let worst = 0;
      blocks.forEach((block, b) => {
        for (let i = 0; i < 2048; i++) {
          worst = Math.max(
            worst,
            Math.abs(block[2 * i]! - 0.5 * source.left[b * 2048 + i]!),
            Math.abs(block[2 * i + 1]! - 0.5 * source.right[b * 2048 + i]!),
          );
        }
      });
      return {
        count: blocks.length,
        sizes: [...new Set(blocks.map((b) => b.length))],
        worst,
        monitor: p.rms(left!),
      };
    });
    expect(r.count).toBe(Math.floor(48000 / 2048));
    expect(r.sizes).toEqual([4096]);
    expect(r.worst).toBeLessThan(1e-7);
    expect(r.monitor).toBe(0);
  });

  it("stops tapping when the handler is cleared, dropping the partial block", async () => {
    const count = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { engine, context } = await p.offlineEngine(1);
      engine.connectNode(p.patternSource(context, 1).node);
      const blocks: Float32Array[] = [];
      p.tapFromStart(engine, context, (samples) => blocks.push(samples));
      // Cleared 5.5 blocks in: five full blocks went out, the half one never does. An offline
      // render outruns the tap's messages, so the five are let in before the handler goes.
      context.suspend((5.5 * 2048) / 48000).then(async () => {
        await p.settle(blocks);
        engine.setProcessedOutputTap(null);
        context.resume();
      });
      await p.render(context);
      await p.settle(blocks);
      return blocks.length;
    });
    expect(count).toBe(5);
  });

  it.each([
    [1000, 0],
    [10000, 6],
  ])("a %d Hz tone lights band %d of 16", async (frequency, band) => {
    const r = await h.page.evaluate(async (frequency) => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { AudioEngine } = await window.load<typeof import("../../src/engine/audio-engine")>(
        "/src/engine/audio-engine.ts",
      );
      const before = new AudioEngine().getFrequencyBands();
      const { engine, context } = await p.offlineEngine(1);
      engine.connectNode(p.stereoSine(context, { frequency, amplitude: 0.5 }));
      let bands: number[] = [];
      context.suspend(0.5).then(() => {
        bands = engine.getFrequencyBands(16);
        context.resume();
      });
      await p.render(context);
      return { before, bands };
    }, frequency);
    expect(r.before).toEqual(new Array(16).fill(0));
    expect(r.bands).toHaveLength(16);
    expect(r.bands.every((v) => Number.isInteger(v) && v >= 0 && v <= 255)).toBe(true);
    expect(r.bands.indexOf(Math.max(...r.bands))).toBe(band);
  });
});

describe("audio engine lifecycle (realtime context)", () => {
  it("a module that cannot be registered fails init before the element is attached", async () => {
    const r = await h.page.evaluate(async () => {
      const { AudioEngine } = await window.load<typeof import("../../src/engine/audio-engine")>(
        "/src/engine/audio-engine.ts",
      );
      const { defaultEffectSettings } = await window.load<Settings>(
        "/src/constants/effect-settings.ts",
      );
      let made: AudioContext | null = null;
      const engine = new AudioEngine({
        workletBase: "/missing/",
        createContext: () => {
          made = new AudioContext();
          return made;
        },
      });
      const element = new Audio();
      const error = await engine.init(element).then(
        () => "resolved",
        (e: Error) => e.name,
      );
      const settings = defaultEffectSettings();
      settings.lowPass.enabled = true;
      engine.setEffects(settings);
      const other = new AudioContext();
      let elementFree = true;
      try {
        other.createMediaElementSource(element);
      } catch {
        elementFree = false;
      }
      await other.close();
      return {
        error,
        initialized: engine.initialized,
        bands: engine.getFrequencyBands(4),
        contextState: (made as AudioContext | null)?.state,
        elementFree,
      };
    });
    expect(r.error).not.toBe("resolved");
    expect(r).toMatchObject({ initialized: false, bands: [0, 0, 0, 0], elementFree: true });
    // The failed build gives its context up, so nothing keeps running for it.
    expect(r.contextState).toBe("closed");
  });

  it("builds once for concurrent inits, plays a media stream, and inits afresh after destroy", async () => {
    const r = await h.page.evaluate(async () => {
      const p = await window.load<Probe>("/tests/browser/audio-probe.ts");
      const { AudioEngine } = await window.load<typeof import("../../src/engine/audio-engine")>(
        "/src/engine/audio-engine.ts",
      );
      const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
      const engine = new AudioEngine();
      const element = new Audio();
      // Attaching one element twice would throw: both calls must share one build.
      await Promise.all([engine.init(element), engine.init(element)]);
      const first = engine.context!;

      // Generated music arrives as a media stream of another context.
      const generator = new AudioContext();
      const stream = (frequency: number) => {
        const destination = new MediaStreamAudioDestinationNode(generator);
        const osc = new OscillatorNode(generator, { frequency });
        osc.connect(destination);
        osc.start();
        return destination.stream;
      };
      const blocks: Float32Array[] = [];
      engine.setProcessedOutputTap((samples) => blocks.push(samples));
      engine.connectStream(stream(1000));
      await sleep(600);
      const firstStream = blocks.slice(-3);
      engine.connectStream(stream(3000));
      await sleep(600);
      const secondStream = blocks.slice(-3);
      const level = (list: Float32Array[], hz: number) =>
        Math.max(
          ...list.map((b) =>
            p.toneAmplitude(
              b.filter((_, i) => i % 2 === 0),
              hz,
              0,
              2048,
              first.sampleRate,
            ),
          ),
        );
      engine.destroy();
      const afterDestroy = { initialized: engine.initialized, state: first.state };
      await sleep(50);
      await engine.init(new Audio());
      const second = engine.context!;
      const result = {
        firstStream: { a: level(firstStream, 1000), b: level(firstStream, 3000) },
        secondStream: { a: level(secondStream, 1000), b: level(secondStream, 3000) },
        afterDestroy: { ...afterDestroy, state: first.state },
        fresh: second !== first && engine.initialized && second.state !== "closed",
      };
      engine.destroy();
      await generator.close();
      return result;
    });
    expect(r.firstStream.a).toBeGreaterThan(0.3);
    expect(r.firstStream.b).toBeLessThan(0.05);
    expect(r.secondStream.a).toBeLessThan(0.05);
    expect(r.secondStream.b).toBeGreaterThan(0.3);
    expect(r.afterDestroy).toEqual({ initialized: false, state: "closed" });
    expect(r.fresh).toBe(true);
  });
});
