import { describe, expect, it } from "vitest";
import { BUILT_IN_PRESETS } from "../../web/src/constants/presets";
import { LIVE_CHAIN, LIVE_TEXTURES } from "../../web/src/effects/registry";
import type {
  CountResult,
  Patch,
  PresetComparison,
  ProbeRequest,
  SwitchResult,
  SwitchStep,
  Window,
} from "./chain-probe";
import { mulberry32 } from "./seeded-random";

type Run = (request: ProbeRequest) => Promise<unknown>;
type UnitKey = keyof Patch;

const QUANTA_PER_SECOND = 48000 / 128;
/** Suspensions of an offline render land on quantum boundaries: keep every time on one. */
const quantum = (seconds: number) => Math.round(seconds * QUANTA_PER_SECOND) / QUANTA_PER_SECOND;

/**
 * Random switches of `keys`, 1 to `most` at a time; some land while the previous switch is still
 * fading, so a change made during one is covered too.
 */
function randomSwitches(seed: number, keys: readonly UnitKey[], count: number, most: number) {
  const random = mulberry32(seed);
  const pick = () => keys[Math.floor(random() * keys.length)] as UnitKey;
  let set: Patch = {};
  for (const key of keys) if (random() < 0.5) set[key] = 20 + Math.round(60 * random());
  const steps: SwitchStep[] = [{ at: 0, set }];
  let at = 0.1;
  for (let i = 0; i < count; i++) {
    set = { ...set };
    const switched = 1 + Math.floor(random() * most);
    for (let n = 0; n < switched; n++) {
      const key = pick();
      set[key] = set[key] ? false : 30 + Math.round(70 * random());
    }
    steps.push({ at: quantum(at), set });
    at += random() < 0.4 ? 0.01 : 0.2;
  }
  return { steps, end: quantum(at) };
}

/** The keys a step switches on, against the step before. */
const switchedOn = (steps: SwitchStep[], index: number) =>
  Object.keys(steps[index]?.set ?? {}).filter(
    (key) => steps[index]?.set[key as UnitKey] && !steps[index - 1]?.set[key as UnitKey],
  );

const CHAIN_AND_TEXTURES: readonly UnitKey[] = [...LIVE_CHAIN, ...LIVE_TEXTURES];
/** Units whose state is gone within milliseconds: a switched render matches a fresh one soon. */
const SHORT_MEMORY: readonly UnitKey[] = ["lowPass", "highPass", "vocalCut", "tapeSaturation"];
/** Units holding sound or a phase for longer; their output is smooth for a smooth input. */
const LONG_MEMORY: readonly UnitKey[] = [
  "reverb",
  "chorus",
  "pitchWobble",
  "stereoDrift",
  "slowdown",
];

/**
 * The live effect chain, the same checks in every engine: `run` sends a probe request to a page
 * that has the engine (headless Chromium, or the real host's WebKitGTK).
 */
export function liveChainSuite(run: Run): void {
  describe("the live chain renders every built-in preset as before", () => {
    // Switched off, these three still coloured the sound: a 20 Hz high-pass, a 4x oversampled
    // shaper with a 20 kHz low-pass, and a 16-bit requantiser. Every other unit switched off
    // passed the signal untouched, so leaving them out must change nothing else.
    const leftOut = ["highPass", "tapeSaturation", "bitcrusher"];
    it.each(BUILT_IN_PRESETS.map((preset) => preset.id))("%s", async (id) => {
      const [result] = (await run({
        kind: "presets",
        ids: [id],
        seconds: 0.5,
        seed: 11,
        leftOut,
      })) as PresetComparison[];
      expect(result?.rms).toBeGreaterThan(0.05);
      expect(result?.peak).toBeLessThan(1e-6);
    });
  });

  describe("switching units live", () => {
    it.each([1, 2, 3])(
      "keeps the chain's order and links each unit once, in any order of switches (seed %d)",
      async (seed) => {
        const { steps, end } = randomSwitches(seed, CHAIN_AND_TEXTURES, 12, 3);
        const result = (await run({
          kind: "switches",
          seconds: end + 0.6,
          source: "tones",
          steps,
          checks: [quantum(end + 0.4)],
          clicks: [],
          windows: [],
        })) as SwitchResult;
        expect(result.graph).toHaveLength(2);
        for (const check of result.graph) {
          expect(check.problems).toEqual([]);
          expect(check.path).toEqual(check.expected);
        }
        const last = steps.at(-1)?.set ?? {};
        expect(result.graph[0]?.expected).toEqual(LIVE_CHAIN.filter((key) => last[key]));
      },
    );

    it("brings a unit in without a click, and then sounds as if it had been on from the start", async () => {
      const random = mulberry32(4);
      const steps: SwitchStep[] = [{ at: 0, set: {} }];
      for (let i = 1; i <= 8; i++) {
        const set = { ...(steps[i - 1]?.set ?? {}) };
        const key = SHORT_MEMORY[Math.floor(random() * SHORT_MEMORY.length)] as UnitKey;
        set[key] = set[key] ? false : 40 + Math.round(60 * random());
        steps.push({ at: quantum(0.3 * i), set });
      }
      const clicks = steps.filter((_, i) => switchedOn(steps, i).length > 0).map((s) => s.at);
      const windows: Window[] = steps
        .slice(1)
        .map((step) => ({ from: step.at + 0.15, to: step.at + 0.28, against: step.set }));
      const result = (await run({
        kind: "switches",
        seconds: 0.3 * steps.length + 0.2,
        source: "tones",
        steps,
        checks: [],
        clicks,
        windows,
      })) as SwitchResult;
      expect(clicks.length).toBeGreaterThan(2);
      for (const click of result.clicks)
        expect(click.step, `at ${click.at}`).toBeLessThan(1.25 * click.steady);
      for (const window of result.windows) {
        // A high-pass leaves little of the low tones, but never silence.
        expect(window.level, `at ${window.from}`).toBeGreaterThan(0.01);
        expect(window.peak, `at ${window.from}`).toBeLessThan(1e-4);
      }
    });

    it("brings units that hold sound or a phase in without a click", async () => {
      const random = mulberry32(9);
      const order = LONG_MEMORY.map((key) => ({ key, rank: random() }))
        .sort((a, b) => a.rank - b.rank)
        .map(({ key }) => key);
      const steps: SwitchStep[] = [{ at: 0, set: {} }];
      order.forEach((key, i) => {
        steps.push({ at: quantum(0.3 * (i + 1)), set: { ...steps[i]?.set, [key]: 70 } });
      });
      const result = (await run({
        kind: "switches",
        seconds: 0.3 * steps.length + 0.2,
        source: "tones",
        steps,
        checks: [],
        clicks: steps.slice(1).map((step) => step.at),
        windows: [],
      })) as SwitchResult;
      for (const click of result.clicks)
        expect(click.step, `at ${click.at}`).toBeLessThan(1.25 * click.steady);
    });

    // The source stops at 0.3 s; the unit leaves while it still holds that sound and comes back
    // into silence, where anything heard is left over from before.
    it.each(["reverb", "chorus", "pitchWobble", "slowdown"] as UnitKey[])(
      "%s switched back in plays nothing it heard before it left",
      async (key) => {
        const result = (await run({
          kind: "switches",
          seconds: 1.4,
          source: "burst",
          steps: [
            { at: 0, set: { [key]: 100 } },
            { at: quantum(0.32), set: {} },
            { at: quantum(0.8), set: { [key]: 100 } },
          ],
          checks: [],
          clicks: [],
          windows: [
            { from: 0.2, to: 0.3, against: "silence" },
            { from: 0.8, to: 1.4, against: "silence" },
          ],
        })) as SwitchResult;
        const [playing, back] = result.windows;
        expect(playing?.level).toBeGreaterThan(0.05);
        expect(back?.peak).toBeLessThan(1e-4);
      },
    );
  });

  it("runs only what is on: no unit with power off, the preset's units for a preset", async () => {
    const on = (keys: readonly UnitKey[]) => Object.fromEntries(keys.map((key) => [key, 50]));
    const classic = BUILT_IN_PRESETS.find((preset) => preset.id === "classic-lofi")?.settings;
    const classicKeys = CHAIN_AND_TEXTURES.filter((key) => classic?.[key].enabled);
    const result = (await run({
      kind: "counts",
      records: { off: {}, classic: on(classicKeys), all: on(CHAIN_AND_TEXTURES) },
    })) as CountResult;
    expect(result.off?.after.units).toEqual({});
    // The output tap always; then the six processor units, the reverb's convolver and the tape
    // saturation's shaper.
    expect(result.off?.after.worklets).toBe(1);
    expect(Object.keys(result.classic?.after.units ?? {}).sort()).toEqual([...classicKeys].sort());
    expect(result.classic?.after.worklets).toBe(4);
    expect(Object.keys(result.all?.after.units ?? {}).sort()).toEqual(
      [...CHAIN_AND_TEXTURES].sort(),
    );
    expect(result.all?.after.worklets).toBe(9);
    expect(result.off?.before.worklets).toBe(9);
  });
}
