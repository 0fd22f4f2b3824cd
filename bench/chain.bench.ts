// The whole effect chain's offline render speed in Chromium, as a multiple of real time, next to a
// plain gain rendering the same source in the same run. Prints figures; asserts nothing on time.
import { afterAll, beforeAll, expect, it } from "vitest";
import { type Harness, startHarness } from "../web/tests/browser/harness";

const SECONDS = 60;
const RUNS = 3;

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

it(`renders ${SECONDS} s of stereo 48 kHz through every effect`, async () => {
  const result = await h.page.evaluate(
    async ({ seconds, runs }) => {
      const { AudioEngine } = await window.load<typeof import("../web/src/engine/audio-engine")>(
        "/src/engine/audio-engine.ts",
      );
      const { defaultEffectSettings, EFFECT_KEYS } = await window.load<
        typeof import("../web/src/constants/effect-settings")
      >("/src/constants/effect-settings.ts");
      const rate = 48000;
      const frames = seconds * rate;

      // Ten seconds of stereo noise and tones, looped: a dense signal for every unit.
      const source = (context: BaseAudioContext) => {
        const buffer = context.createBuffer(2, 10 * rate, rate);
        for (let c = 0; c < 2; c++) {
          const data = buffer.getChannelData(c);
          for (let i = 0; i < data.length; i++) {
            data[i] =
              0.3 * Math.sin((2 * Math.PI * (220 + 110 * c) * i) / rate) +
              0.1 * (Math.random() * 2 - 1);
          }
        }
        const node = new AudioBufferSourceNode(context, { buffer, loop: true });
        node.start();
        return node;
      };

      const timed = async (context: OfflineAudioContext) => {
        const start = performance.now();
        await context.startRendering();
        return performance.now() - start;
      };

      const chain = async (profile: string) => {
        const context = new OfflineAudioContext(2, frames, rate);
        const engine = new AudioEngine({ createContext: () => context, crackleSamplePath: null });
        await engine.init();
        const settings = defaultEffectSettings();
        for (const key of EFFECT_KEYS) settings[key].enabled = true;
        settings.reverb.profile = profile;
        settings.equalizer.enabled = true;
        engine.setEffects(settings);
        engine.setSourceActive(true);
        engine.connectNode(source(context));
        engine.setProcessedOutputTap(() => {});
        return timed(context);
      };

      const baseline = async () => {
        const context = new OfflineAudioContext(2, frames, rate);
        source(context)
          .connect(new GainNode(context, { gain: 0.8 }))
          .connect(context.destination);
        return timed(context);
      };

      // Each unit alone on 10 s, so the lead can see where the chain's time goes.
      const alone = async (key: string) => {
        const context = new OfflineAudioContext(2, 10 * rate, rate);
        const engine = new AudioEngine({ createContext: () => context, crackleSamplePath: null });
        await engine.init();
        const settings = defaultEffectSettings();
        (settings as unknown as Record<string, { enabled: boolean }>)[key]!.enabled = true;
        engine.setEffects(settings);
        engine.setSourceActive(true);
        engine.connectNode(source(context));
        return (10 * 1000) / (await timed(context));
      };

      const figures: Record<string, number[]> = { room: [], hall: [], baseline: [] };
      for (let run = 0; run < runs; run++) {
        figures.room!.push(await chain("room"));
        figures.hall!.push(await chain("hall"));
        figures.baseline!.push(await baseline());
      }
      const units: [string, number][] = [["equalizer (units neutral)", await alone("equalizer")]];
      for (const key of EFFECT_KEYS) units.push([key, await alone(key)]);
      return { figures, units, userAgent: navigator.userAgent };
    },
    { seconds: SECONDS, runs: RUNS },
  );

  const best = (values: number[]) => Math.min(...values);
  const realtime = (ms: number) => (SECONDS * 1000) / ms;
  const { room, hall, baseline } = result.figures as Record<string, number[]>;
  const line = (name: string, runs: number[]) =>
    `${name.padEnd(34)} ${runs.map((ms) => `${ms.toFixed(0)} ms`).join(", ")}  best ${realtime(best(runs)).toFixed(1)}× real time`;
  const ratio = (runs: number[]) => (best(runs) / best(baseline!)).toFixed(1);
  console.log(
    [
      `Offline render of ${SECONDS} s stereo at 48 kHz, Chromium (${result.userAgent.match(/Chrome\/[\d.]+/)?.[0]})`,
      line("whole chain, all on, reverb room", room!),
      line("whole chain, all on, reverb hall", hall!),
      line("baseline: plain gain", baseline!),
      `chain / baseline: room ${ratio(room!)}×, hall ${ratio(hall!)}×; target ≥ 50× real time: ${
        realtime(best(room!)) >= 50 ? "met" : "NOT met"
      } (room), ${realtime(best(hall!)) >= 50 ? "met" : "NOT met"} (hall)`,
      "engine with one entry on (10 s; the rest of the chain neutral), × real time:",
      ...result.units.map(([name, x]) => `  ${name.padEnd(32)} ${x.toFixed(1)}×`),
    ].join("\n"),
  );
  expect(room).toHaveLength(RUNS);
});
