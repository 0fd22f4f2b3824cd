// CPU of the host and its web processes over a minute of capture with every effect off, beside
// parec | pacat copying the same stream (the tap's monitor) over the same minute; then the path's
// stages one at a time, to show where the time goes. Prints figures; asserts nothing about time.
import { type ChildProcess, spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { playFile, stopProcess, toneFile, untilPlaysOn } from "../e2e/harness/sound-server";
import { HOST_BINARY } from "../e2e/harness/webdriver";
import {
  CaptureHost,
  type CaptureState,
  NATIVE_OUT,
  SPEAKERS,
  tapSink,
} from "./harness/capture-host";
import {
  CpuSnapshot,
  type CpuUse,
  descendantRunning,
  percent,
  processTree,
  treeUse,
} from "./harness/process-cpu";

const SECONDS = 60;
const STAGE_SECONDS = 10;
// Another rate than the context's: capture falls back to the web view's output, with no push.
const OTHER_RATE_SINK = "fake_headphones";

let app: CaptureHost;
let tone: ChildProcess | undefined;
const copy: ChildProcess[] = [];

beforeAll(async () => {
  app = await CaptureHost.launch();
  const work = mkdtempSync(join(tmpdir(), "hushwave-bench-cpu-"));
  tone = playFile(SPEAKERS, toneFile(work, [440, 3000], 180));
  await untilPlaysOn(tone.pid ?? 0, SPEAKERS);
});
afterAll(async () => {
  for (const child of [...copy, tone]) await stopProcess(child);
  await app?.close();
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** A plain copy of the tap's stream with the host's block sizes: 10 ms in, 20 ms out. */
function plainCopy(tap: string): ChildProcess[] {
  const format = ["--format=float32le", "--rate=48000", "--channels=2", "--raw"];
  const rec = spawn("parec", [`--device=${tap}.monitor`, ...format, "--latency-msec=10"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const play = spawn(
    "pacat",
    ["--playback", `--device=${SPEAKERS}`, ...format, "--latency-msec=20"],
    { stdio: [rec.stdout ?? "ignore", "ignore", "inherit"] },
  );
  return [rec, play];
}

/** The host without its web view: the tap and the channel's encoding, printed to nowhere. */
async function headlessCapture(pid: number): Promise<CpuUse> {
  const args = JSON.stringify({ channel: "$channel", targetId: `pid:${pid}` });
  const child = spawn(
    HOST_BINARY,
    ["invoke", "start_capture", args, "--for", String(STAGE_SECONDS + 2)],
    { stdio: ["ignore", "ignore", "inherit"] },
  );
  const exited = new Promise((r) => child.once("exit", r));
  const use = await treeUse(child.pid ?? 0, STAGE_SECONDS);
  await exited;
  return use;
}

/**
 * The push loop's traffic alone: zero blocks of 2048 frames at 48 kHz pace into native playback,
 * as the push loop sends them (bytes) or through the JSON command kept for compatibility.
 */
const PUSH_ALONE = `
  const [seconds, deviceId, asJson] = args;
  const host = window.__hushwave.host;
  await host.invoke("start_native_output_playback", { deviceId });
  const block = new Float32Array(4096);
  const push = asJson
    ? () => host.invoke("push_native_output_samples", { samples: Array.from(block) })
    : () => host.postBytes("push_native_output_samples", block);
  const periodMs = (2048 / 48000) * 1000;
  const start = performance.now();
  let sent = 0;
  while (performance.now() - start < seconds * 1000) {
    const due = Math.floor((performance.now() - start) / periodMs);
    for (; sent < due; sent++) await push();
    await new Promise((r) => setTimeout(r, 5));
  }
  await host.invoke("stop_native_output_playback");
  return sent;`;

/** WebKit's Web Audio output alone: its own context playing a silent oscillator. */
const PLAIN_CONTEXT = `
  const [seconds] = args;
  const context = new AudioContext();
  const oscillator = new OscillatorNode(context);
  const mute = new GainNode(context, { gain: 0 });
  oscillator.connect(mute).connect(context.destination);
  oscillator.start();
  await context.resume();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  await context.close();
  return context.sampleRate;`;

const byProcess = (use: CpuUse) =>
  use.byName
    .filter(([, p]) => p >= 0.05)
    .map(([name, p]) => `${name} ${p.toFixed(2)} %`)
    .join(", ");

it("prints the CPU of a minute of capture against a plain copy of the same stream", async () => {
  const root = descendantRunning(HOST_BINARY);
  if (root === null) throw new Error(`no ${HOST_BINARY} running below this process`);
  const pid = tone?.pid ?? 0;
  const beforeEngine = await treeUse(root, STAGE_SECONDS);
  const context = app.host.run(PLAIN_CONTEXT, STAGE_SECONDS + 2);
  const plainContext = await treeUse(root, STAGE_SECONDS, context);

  await app.start(pid);
  const tap = tapSink();
  if (!tap) throw new Error("capture runs without a tap sink");
  copy.push(...plainCopy(tap));
  await untilPlaysOn(copy[1]?.pid ?? 0, SPEAKERS);
  const copyPids = copy.map((c) => c.pid ?? 0);
  const first = await app.state();
  const hostBefore = CpuSnapshot.of(processTree(root));
  const copyBefore = CpuSnapshot.ofPids(copyPids);
  await sleep(SECONDS * 1000);
  const host = CpuSnapshot.of(processTree(root)).since(hostBefore);
  const baseline = CpuSnapshot.ofPids(copyPids).since(copyBefore);
  const last: CaptureState = await app.state();
  for (const child of copy.splice(0)) await stopProcess(child);
  await app.stop();

  const engineIdle = await treeUse(root, STAGE_SECONDS);
  const headless = await headlessCapture(pid);
  await app.useOutput(OTHER_RATE_SINK);
  await app.start(pid, false);
  const webOutput = await treeUse(root, STAGE_SECONDS);
  await app.stop();
  await app.useOutput(NATIVE_OUT);
  const pushing = app.host.run<number>(PUSH_ALONE, STAGE_SECONDS + 2, `pulse:${NATIVE_OUT}`);
  const push = await treeUse(root, STAGE_SECONDS, pushing);
  const pushingJson = app.host.run<number>(
    PUSH_ALONE,
    STAGE_SECONDS + 2,
    `pulse:${NATIVE_OUT}`,
    true,
  );
  const pushJson = await treeUse(root, STAGE_SECONDS, pushingJson);

  const grew = (key: keyof CaptureState) => Number(last[key]) - Number(first[key]);
  console.log(
    [
      `CPU over ${SECONDS} s of capture, every effect off, as % of one core (utime + stime from /proc):`,
      `  host + web processes:     ${percent(host)}  (target < 5 %)  ${byProcess(host)}`,
      `  parec | pacat plain copy: ${percent(baseline)}  ${byProcess(baseline)}`,
      `  host / plain copy:        ${(host.percent / baseline.percent).toFixed(1)}x`,
      `  during the minute: jitter underruns +${grew("systemCaptureUnderruns")}, dropped +${grew("systemCaptureDroppedFrames")} frames; ring underruns +${grew("nativePlaybackUnderruns")}, dropped +${grew("nativePlaybackDroppedFrames")} frames`,
      `Stages, ${STAGE_SECONDS} s each, host + web processes (once started, the engine runs under each later one):`,
      `  app open, audio engine not started yet:         ${percent(beforeEngine)}  ${byProcess(beforeEngine)}`,
      `  a plain AudioContext (silent oscillator):       ${percent(plainContext)}  ${byProcess(plainContext)}`,
      `  engine left running after capture, effects off: ${percent(engineIdle)}  ${byProcess(engineIdle)}`,
      `  host alone (hushwave invoke start_capture):     ${percent(headless)}  ${byProcess(headless)}`,
      `  capture to the web view's output, no push:      ${percent(webOutput)}  ${byProcess(webOutput)}`,
      `  push loop alone (zero blocks, native playback): ${percent(push)}  ${byProcess(push)}`,
      `  the same pushes as JSON numbers:                ${percent(pushJson)}  ${byProcess(pushJson)}`,
    ].join("\n"),
  );
});
