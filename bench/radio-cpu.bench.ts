// CPU of radio playback, as % of one core summed over the browser's processes, against the floor:
// the same stream through a bare <audio> → MediaElementSource → destination in the same run. The
// real host runs with its panel hidden; Chromium runs the same page scripts for comparison.
// HUSHWAVE_SOAK_MINUTES=30 adds a soak: the first and last five minutes' CPU and memory.
// Prints figures; asserts nothing about time.
import { afterAll, beforeAll, it } from "vitest";
import { LoopbackRadio } from "../e2e/harness/loopback-radio";
import { Driver, HOST_BINARY, type HostSession } from "../e2e/harness/webdriver";
import { type Harness, startHarness } from "../web/tests/browser/harness";
import {
  type CpuUse,
  descendantRunning,
  percent,
  processTree,
  residentMiB,
  topProcesses,
  treeUse,
} from "./harness/process-cpu";
import { SET_EFFECTS, START_RADIO, STOP_RADIO, UNIT_KEYS } from "./harness/radio-stages";

const STAGE_SECONDS = 10;
const UNIT_SECONDS = 6;
const SOAK_MINUTES = Number(process.env.HUSHWAVE_SOAK_MINUTES ?? 0);
const CHROMIUM = "/usr/lib/chromium/chromium";

const radio = new LoopbackRadio("pinknoise", true);
let driver: Driver;
let host: HostSession;
let chromium: Harness;

/** Runs a page script in either browser with the same `args` convention. */
type Run = <T>(script: string, ...args: unknown[]) => Promise<T>;

beforeAll(async () => {
  await radio.start();
  driver = await Driver.start();
  host = await driver.launch([]);
  // Started without --show, as at login: the panel stays hidden.
  await host.waitFor("return document.hidden;");
  // The harness page has no address of its own, so Chromium would refuse it the loopback stream.
  chromium = await startHarness([
    "--disable-features=LocalNetworkAccessChecks,PrivateNetworkAccessSendPreflights,PrivateNetworkAccessRespectPreflightResults,BlockInsecurePrivateNetworkRequests",
  ]);
});
afterAll(async () => {
  await host?.close();
  await driver?.stop();
  await chromium?.close();
  await radio.stop();
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Stages {
  floor: CpuUse;
  off: CpuUse;
  classic: CpuUse;
  all: CpuUse;
}

/** The floor, then the engine with effects off, "classic-lofi" and all twelve on. */
async function stages(run: Run, root: number, units?: Map<string, CpuUse>): Promise<Stages> {
  const url = `${radio.base}/stream.mp3`;
  await run(START_RADIO, url, "floor");
  const floor = await treeUse(root, STAGE_SECONDS);
  await run(STOP_RADIO);
  await run(START_RADIO, url, "engine");
  await run(SET_EFFECTS, "off");
  const off = await treeUse(root, STAGE_SECONDS);
  await run(SET_EFFECTS, "classic-lofi");
  const classic = await treeUse(root, STAGE_SECONDS);
  await run(SET_EFFECTS, "all");
  const all = await treeUse(root, STAGE_SECONDS);
  if (units) {
    for (const key of await run<string[]>(UNIT_KEYS)) {
      await run(SET_EFFECTS, key);
      units.set(key, await treeUse(root, UNIT_SECONDS));
    }
  }
  await run(STOP_RADIO);
  return { floor, off, classic, all };
}

function report(browser: string, s: Stages): string[] {
  const ratio = (use: CpuUse) => `${(use.percent / s.floor.percent).toFixed(2)}x the floor`;
  return [
    `${browser}, ${STAGE_SECONDS} s each, % of one core over all its processes:`,
    `  floor (<audio> → MediaElementSource → destination): ${percent(s.floor)}  ${topProcesses(s.floor)}`,
    `  radio, effects off:  ${percent(s.off)}  ${ratio(s.off)} (target <= 1.5x)  ${topProcesses(s.off)}`,
    `  radio, classic-lofi: ${percent(s.classic)}  ${ratio(s.classic)} (target <= 3x)  ${topProcesses(s.classic)}`,
    `  all twelve on:       ${percent(s.all)}  ${ratio(s.all)}  ${topProcesses(s.all)}`,
  ];
}

it("prints radio playback's CPU against the floor, in WebKitGTK and Chromium", async () => {
  const webkitRoot = descendantRunning(HOST_BINARY);
  if (webkitRoot === null) throw new Error(`no ${HOST_BINARY} running below this process`);
  const runWebKit: Run = (script, ...args) => host.run(script, ...args);
  const units = new Map<string, CpuUse>();
  const webkit = await stages(runWebKit, webkitRoot, units);
  const share = [...units].map(
    ([key, use]) => `${key} ${(use.percent - webkit.off.percent).toFixed(1)}`,
  );
  console.log(
    [
      ...report("WebKitGTK (the real host, panel hidden)", webkit),
      `  each unit alone over effects off, ${UNIT_SECONDS} s each (points of a core): ${share.join(", ")}`,
    ].join("\n"),
  );

  const chromiumRoot = descendantRunning(CHROMIUM);
  if (chromiumRoot === null) throw new Error(`no ${CHROMIUM} running below this process`);
  const runChromium: Run = (script, ...args) =>
    chromium.page.evaluate(`(async (...args) => { ${script} })(...${JSON.stringify(args)})`);
  const inChromium = await stages(runChromium, chromiumRoot);

  console.log(
    [
      ...report("Chromium (headless, the same page scripts)", inChromium),
      `WebKitGTK / Chromium: floor ${(webkit.floor.percent / inChromium.floor.percent).toFixed(1)}x, effects off ${(webkit.off.percent / inChromium.off.percent).toFixed(1)}x, classic-lofi ${(webkit.classic.percent / inChromium.classic.percent).toFixed(1)}x`,
    ].join("\n"),
  );
});

const mib = (byName: [string, number][]) =>
  byName.map(([name, value]) => `${name} ${value.toFixed(1)}`).join(", ");

it.skipIf(SOAK_MINUTES < 10)(
  "prints a soak's first and last five minutes of CPU and memory",
  { timeout: (SOAK_MINUTES + 5) * 60_000 },
  async () => {
    const root = descendantRunning(HOST_BINARY);
    if (root === null) throw new Error(`no ${HOST_BINARY} running below this process`);
    await host.run(START_RADIO, `${radio.base}/stream.mp3`, "engine");
    await host.run(SET_EFFECTS, "classic-lofi");
    // Resident memory per process name and for the whole tree, averaged over a window's ends.
    const memory = () => {
      const tree = processTree(root);
      const byName = new Map<string, number>();
      for (const p of tree) byName.set(p.name, (byName.get(p.name) ?? 0) + residentMiB([p]));
      return { total: residentMiB(tree), byName };
    };
    const window = async () => {
      const start = memory();
      const use = await treeUse(root, 5 * 60 - 1);
      const end = memory();
      const byName = [...end.byName].map(([name, mib]): [string, number] => [
        name,
        (mib + (start.byName.get(name) ?? mib)) / 2,
      ]);
      return { use, memory: (start.total + end.total) / 2, byName };
    };
    const first = await window();
    await sleep((SOAK_MINUTES - 10) * 60_000);
    const last = await window();
    await host.run(STOP_RADIO);
    console.log(
      [
        `Soak, ${SOAK_MINUTES} min of classic-lofi radio in the real host (panel hidden):`,
        `  first 5 min: ${percent(first.use)}, ${first.memory.toFixed(0)} MiB resident (${mib(first.byName)})`,
        `  last 5 min:  ${percent(last.use)}, ${last.memory.toFixed(0)} MiB resident (${mib(last.byName)})`,
      ].join("\n"),
    );
  },
);
