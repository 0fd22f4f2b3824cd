// The cover builder's export inside the real host's WebKitGTK: the "lofi-cover" chain and the
// host's MP3 encoding of a 3-minute stereo 44.1 kHz file in both styles, against a plain gain
// rendered offline in the same page, and the share of the MP3 encoding, each the median of three
// runs. Prints figures; asserts nothing about time.
import { afterAll, beforeAll, it } from "vitest";
import { Driver, type HostSession } from "../e2e/harness/webdriver";

const SECONDS = 180;
const RATE = 44_100;

let driver: Driver;
let host: HostSession;

beforeAll(async () => {
  driver = await Driver.start();
  host = await driver.launch([]);
  // A three-minute export takes longer than the driver's default allows a script.
  await host.setScriptTimeout(300_000);
});
afterAll(async () => {
  await host?.close();
  await driver?.stop();
});

// Runs in the page: a chord with a little noise, then the timed step ("baseline" or a style).
const RUN = `
  const [seconds, rate, step, format] = args;
  const source = new AudioBuffer({ numberOfChannels: 2, length: seconds * rate, sampleRate: rate });
  for (let c = 0; c < 2; c++) {
    const data = source.getChannelData(c);
    for (let i = 0; i < data.length; i++) {
      const t = i / rate;
      data[i] = 0.2 * Math.sin(2 * Math.PI * 220 * t) + 0.15 * Math.sin(2 * Math.PI * 277.2 * t + c)
        + 0.1 * Math.sin(2 * Math.PI * 329.6 * t) + 0.02 * (Math.random() * 2 - 1);
    }
  }
  const started = performance.now();
  if (step === "baseline") {
    const context = new OfflineAudioContext(2, source.length, rate);
    const player = new AudioBufferSourceNode(context, { buffer: source });
    player.connect(new GainNode(context, { gain: 0.9 })).connect(context.destination);
    player.start();
    await context.startRendering();
  } else {
    const { body } = await window.__hushwave.renderCover(source, "lofi-cover", step, format);
    if (body.length < 1000) throw new Error("no file came back");
  }
  return { ms: performance.now() - started };
`;

it("prints the cover export's speed in WebKitGTK", async () => {
  // The median of three: an export's time swings by a fifth from run to run on a small machine.
  const time = async (step: string, format = "mp3") => {
    const runs: number[] = [];
    for (let i = 0; i < 3; i++)
      runs.push((await host.run<{ ms: number }>(RUN, SECONDS, RATE, step, format)).ms);
    return runs.sort((a, b) => a - b)[1] ?? Number.NaN;
  };
  const baseline = await time("baseline");
  const classic = await time("classic");
  const stretch = await time("time-stretch");
  // A WAV is written in the page at a small cost: the rest of an MP3 export is the encoding.
  const classicWav = await time("classic", "wav");
  const stretchWav = await time("time-stretch", "wav");
  const speed = (ms: number) => ((SECONDS * 1000) / ms).toFixed(1);
  console.log(
    [
      `WebKitGTK cover export of ${SECONDS} s stereo at 44.1 kHz, "lofi-cover", render + MP3 (medians of 3):`,
      `  baseline (plain gain render): ${baseline.toFixed(0)} ms = ${speed(baseline)}x real time`,
      `  Classic:                      ${classic.toFixed(0)} ms = ${speed(classic)}x real time (target >= 40x)`,
      `  Time-stretch:                 ${stretch.toFixed(0)} ms = ${speed(stretch)}x real time (target >= 40x)`,
      `  of which the MP3 encoding:    Classic ${(classic - classicWav).toFixed(0)} ms, Time-stretch ${(stretch - stretchWav).toFixed(0)} ms (the same exports as WAV: ${classicWav.toFixed(0)} and ${stretchWav.toFixed(0)} ms)`,
      `  Classic / baseline cost:      ${(classic / baseline).toFixed(1)}x`,
      `  Time-stretch / baseline cost: ${(stretch / baseline).toFixed(1)}x`,
    ].join("\n"),
  );
});
