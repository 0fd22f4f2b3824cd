// Capture's added latency as a listener feels it: a click written by the captured player, to its
// arrival on the native output sink's monitor, minus the same player's click to its own sink's
// monitor before the capture. Printed beside the design floor; asserts nothing about time.
import { afterAll, beforeAll, it } from "vitest";
import { until, untilPlaysOn } from "../e2e/harness/sound-server";
import { captureFloor } from "./harness/capture-floor";
import {
  CaptureHost,
  type CaptureState,
  NATIVE_OUT,
  SPEAKERS,
  tapSink,
} from "./harness/capture-host";
import {
  ClickListener,
  ClickPlayer,
  type ClickPlayerOptions,
  latencies,
  median,
} from "./harness/clicks";

const CLICKS = 20;
// Clicks written this soon after a start are left out: the stream and the buffers still settle.
const SETTLE_MS = 1000;
const TIMEOUT_MS = 30_000;

const CLIENTS: { name: string; options: ClickPlayerOptions }[] = [
  { name: "pacat 20 ms, real-time", options: { sink: SPEAKERS, latencyMs: 20, leadMs: 0 } },
  {
    name: "pacat 2000 ms, 2 s ahead",
    options: { sink: SPEAKERS, latencyMs: 2000, leadMs: 2000 },
  },
];

interface Result {
  name: string;
  plain: number[];
  tap: number[];
  captured: number[];
  /** Clicks heard on the player's own sink while captured: the dry sound, which must be gone. */
  dry: number;
  states: CaptureState[];
}

let app: CaptureHost;

beforeAll(async () => {
  app = await CaptureHost.launch();
});
afterAll(async () => {
  await app?.close();
});

async function collect(heard: () => number[], what: string): Promise<number[]> {
  await until(() => heard().length >= CLICKS, what, TIMEOUT_MS);
  return heard().slice(0, CLICKS);
}

async function measure(name: string, options: ClickPlayerOptions): Promise<Result> {
  const speakers = new ClickListener(SPEAKERS);
  const native = new ClickListener(NATIVE_OUT);
  const player = new ClickPlayer(options);
  let tap: ClickListener | null = null;
  try {
    await untilPlaysOn(player.pid, SPEAKERS);
    const plainFrom = performance.now() + SETTLE_MS;
    const plain = await collect(
      () => latencies(player.written, speakers.heard, plainFrom),
      `${name}: clicks on ${SPEAKERS}`,
    );

    await app.start(player.pid);
    const capturedFrom = performance.now() + SETTLE_MS;
    const dryFrom = speakers.heard.length;
    const tapName = tapSink();
    if (!tapName) throw new Error("capture runs without a tap sink");
    tap = new ClickListener(tapName);
    const states: CaptureState[] = [];
    const heard = () => latencies(player.written, native.heard, capturedFrom);
    const sampling = (async () => {
      while (heard().length < CLICKS && states.length < TIMEOUT_MS / 250) {
        states.push(await app.state());
        await new Promise((r) => setTimeout(r, 250));
      }
    })();
    const captured = await collect(heard, `${name}: clicks on ${NATIVE_OUT}`);
    await sampling;
    const tapLatencies = latencies(player.written, tap.heard, capturedFrom);
    const dry = speakers.heard.length - dryFrom;
    await tap.stop();
    tap = null;
    await app.stop();
    return { name, plain, tap: tapLatencies, captured, dry, states };
  } finally {
    await tap?.stop();
    await player.stop();
    await speakers.stop();
    await native.stop();
  }
}

const ms = (value: number) => `${value.toFixed(1)} ms`;
const spread = (values: number[]) =>
  `${ms(median(values))} (${ms(Math.min(...values))} to ${ms(Math.max(...values))})`;

it("prints capture's added latency against the design floor", async () => {
  const floor = captureFloor();
  const results: Result[] = [];
  for (const client of CLIENTS) results.push(await measure(client.name, client.options));

  const lines = [
    `Capture's added latency, median of ${CLICKS} clicks (write → arrival on a monitor, read by parec --latency-msec=10):`,
    `  design floor ${ms(floor.ms)} =`,
    ...floor.parts.map((p) => `    ${ms(p.ms).padStart(9)}  ${p.label}  [${p.source}]`),
    ...floor.notes.map((note) => `    (${note})`),
  ];
  for (const r of results) {
    const plain = median(r.plain);
    const captured = median(r.captured);
    const added = captured - plain;
    const jitter = median(r.states.map((s) => s.systemCaptureBufferLatencyMs ?? Number.NaN));
    const ring = median(r.states.map((s) => (s.nativePlaybackBufferedFrames * 1000) / 48_000));
    const last = r.states.at(-1);
    lines.push(
      `  ${r.name}:`,
      `    without capture (on ${SPEAKERS}):  ${spread(r.plain)}`,
      `    with capture (on ${NATIVE_OUT}):  ${spread(r.captured)}`,
      `    added: ${ms(added)} = ${(added / floor.ms).toFixed(2)}x the floor (target <= 1.3x)`,
      `    stages: to the tap's monitor +${ms(median(r.tap) - plain)} (${r.tap.length} clicks); tap monitor → ${NATIVE_OUT} +${ms(captured - median(r.tap))}`,
      `    player state (median of ${r.states.length} reads): jitter buffer ${ms(jitter)}, native ring ${ms(ring)}`,
      `    at the end: jitter underruns ${last?.systemCaptureUnderruns}, dropped ${last?.systemCaptureDroppedFrames}; ring underruns ${last?.nativePlaybackUnderruns}, dropped ${last?.nativePlaybackDroppedFrames}; dry clicks on ${SPEAKERS} while captured: ${r.dry}`,
    );
  }
  console.log(lines.join("\n"));
});
