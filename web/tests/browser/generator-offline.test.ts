import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Harness, startHarness } from "./harness";

type EngineModule = typeof import("../../src/generator/engine");
type ToneModule = typeof import("../../src/generator/engine/tone");
type TimingModule = typeof import("../../src/generator/engine/timing");
type GeneratorModule = typeof import("../../src/generator/index");
type ReverbModule = typeof import("../../src/generator/engine/reverb-stage");

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

const BARS = 4;
/** Energy is summed over blocks this long; windows are whole blocks. */
const BLOCK_SECONDS = 0.005;

interface Render {
  bpm: number;
  /** Transport start, in seconds of the render. */
  startAt: number;
  /** Steps (eighth notes) and timing offsets of the kicks in the one-bar loop the engine plays. */
  kicks: { step: number; offset: number }[];
  /** Sum of squares of both channels over each block. */
  energy: number[];
  peak: number;
  rms: number;
}

/**
 * Renders four bars of the seeded simple Pattern on an offline context. `drumsOnly` mixes out the
 * keys, the bass and the noise, so the kit's one-shots from the local library are all there is.
 */
function renderPattern(drumsOnly: boolean): Promise<Render> {
  return h.page.evaluate(
    async ({ bars, block, drumsOnly }) => {
      const [{ createGeneratorEngine }, { Tone }, timing, gen] = await Promise.all([
        window.load<EngineModule>("/src/generator/engine/index.ts"),
        window.load<ToneModule>("/src/generator/engine/tone.ts"),
        window.load<TimingModule>("/src/generator/engine/timing.ts"),
        window.load<GeneratorModule>("/src/generator/index.ts"),
      ]);
      const pattern = gen.buildPattern({ seed: 1234, genre: "lofi-hiphop", bpm: 80, simple: true });
      const rate = 48_000;
      const seconds = (bars * 4 * 60) / pattern.bpm + 0.5;
      const context = new Tone.OfflineContext(2, seconds, rate);
      const engine = createGeneratorEngine({ context });
      engine.setEffects({ ...gen.NEUTRAL_SOUND_PARAMS });
      if (drumsOnly) engine.setMixerLevels({ melody: 0, chords: 0, bass: 0, texture: 0 });
      // Each hit sounds by chance: a seeded draw makes the render the same every run.
      const random = Math.random;
      let state = 12_345;
      Math.random = () => {
        state = (state * 16_807) % 2_147_483_647;
        return state / 2_147_483_647;
      };
      let rendered: AudioBuffer | undefined;
      try {
        await engine.start(pattern);
        rendered = (await context.render()).get();
      } finally {
        Math.random = random;
        engine.dispose();
      }
      if (!rendered) throw new Error("nothing rendered");

      const per = Math.round(block * rate);
      const energy = new Float64Array(Math.floor(rendered.length / per));
      let peak = 0;
      let sum = 0;
      for (let c = 0; c < rendered.numberOfChannels; c++) {
        const data = rendered.getChannelData(c);
        for (let i = 0; i < energy.length * per; i++) {
          const v = data[i] as number;
          const e = v * v;
          const at = Math.floor(i / per);
          energy[at] = (energy[at] ?? 0) + e;
          sum += e;
          peak = Math.max(peak, Math.abs(v));
        }
      }
      const kicks = pattern.drumGroove
        .filter((hit) => hit.lane === "kick" && 2 * hit.step < timing.SLOTS_PER_BAR)
        .map((hit) => ({ step: hit.step, offset: hit.microOffset ?? 0 }));
      return {
        bpm: pattern.bpm,
        startAt: timing.START_DELAY,
        kicks,
        energy: [...energy],
        peak,
        rms: Math.sqrt(sum / (rendered.length * rendered.numberOfChannels)),
      };
    },
    { bars: BARS, block: BLOCK_SECONDS, drumsOnly },
  );
}

/** Energy over `length` seconds from `at`. */
function windowEnergy(energy: number[], at: number, length: number): number {
  const from = Math.max(0, Math.round(at / BLOCK_SECONDS));
  const to = Math.round((at + length) / BLOCK_SECONDS);
  let sum = 0;
  for (let i = from; i < to && i < energy.length; i++) sum += energy[i] as number;
  return sum;
}

describe("generator engine, rendered offline", () => {
  it("renders four bars of a simple Pattern with sound in them", async () => {
    const r = await renderPattern(false);
    expect(r.peak).toBeGreaterThan(0.05);
    expect(r.rms).toBeGreaterThan(0.005);
    // Music all along, not one burst: no bar falls far below the loudest.
    const bar = (4 * 60) / r.bpm;
    const bars = [...Array(BARS).keys()].map((b) =>
      windowEnergy(r.energy, r.startAt + b * bar, bar),
    );
    expect(Math.min(...bars)).toBeGreaterThan(0.1 * Math.max(...bars));
  });

  it("plays the kit's kicks from the local library on the Pattern's own kick steps", async () => {
    const r = await renderPattern(true);
    expect(r.kicks.length).toBeGreaterThan(0);
    const eighth = 60 / r.bpm / 2;
    const window = 0.05;
    const onKicks: number[] = [];
    const between: number[] = [];
    for (let bar = 0; bar < BARS; bar++) {
      for (const kick of r.kicks) {
        const at = r.startAt + (bar * 8 + kick.step) * eighth + kick.offset;
        onKicks.push(windowEnergy(r.energy, at, window));
        // The end of the gap before it: the earlier hits have died down, this one not begun.
        between.push(windowEnergy(r.energy, at - window - 0.01, window));
      }
    }
    // A kick may drop out (each sounds with chance 0.9), so most, not all, must stand out.
    const loudest = Math.max(...onKicks);
    const heard = onKicks.filter((e, i) => e > 0.1 * loudest && e > 10 * (between[i] as number));
    expect(loudest).toBeGreaterThan(0);
    expect(heard.length).toBeGreaterThanOrEqual(onKicks.length * 0.75);
  });
});

/**
 * A click at 0.3 s through a 1.5 s reverb stage, after the given wet changes at the start (each
 * with a 0.15 s ramp); the energy of the tail from 0.5 to 1.5 s, when the dry click is long gone.
 */
function reverbTail(wets: number[]): Promise<number> {
  return h.page.evaluate(
    async ({ wets }) => {
      const [{ Tone, setContext }, { ReverbStage }] = await Promise.all([
        window.load<ToneModule>("/src/generator/engine/tone.ts"),
        window.load<ReverbModule>("/src/generator/engine/reverb-stage.ts"),
      ]);
      const rate = 48_000;
      const context = new Tone.OfflineContext(2, 1.5, rate);
      setContext(context);
      const stage = new ReverbStage(context.rawContext as BaseAudioContext, 1.5);
      for (const wet of wets) stage.setWet(wet, 0.15);
      const click = context.createBuffer(1, 64, rate);
      click.getChannelData(0).fill(1);
      const source = context.createBufferSource();
      source.buffer = click;
      source.connect(stage.input.input as AudioNode);
      stage.output.connect(context.destination);
      source.start(0.3);
      const rendered = (await context.render()).get();
      stage.dispose();
      if (!rendered) throw new Error("nothing rendered");
      let tail = 0;
      for (let c = 0; c < rendered.numberOfChannels; c++) {
        const data = rendered.getChannelData(c);
        for (let i = Math.round(0.5 * rate); i < data.length; i++) tail += (data[i] as number) ** 2;
      }
      return tail;
    },
    { wets },
  );
}

describe("generator reverb stage", () => {
  // The convolver is fed only while the stage is wet: the tail must come and go with the wet share.
  it.each([
    { wets: [], heard: false },
    { wets: [0.5], heard: true },
    { wets: [0.5, 0], heard: false },
    { wets: [0.5, 0, 0.4], heard: true },
  ])("after wet $wets the tail is heard: $heard", async ({ wets, heard }) => {
    const tail = await reverbTail(wets);
    if (heard) expect(tail).toBeGreaterThan(1e-3);
    else expect(tail).toBeLessThan(1e-9);
  });
});
