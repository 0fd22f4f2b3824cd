// Generated music in the real host, its panel hidden: the time from pressing Play on a cold start
// (fresh host, no network) to the first sound on a sink, and the CPU of the host and its web
// processes while the generator plays (simple mode, effect chain off), alternating with radio
// playback of a loopback stream through the player's engine, effects off, in the same run.
// Prints figures and ratios; asserts nothing about time.
import { performance } from "node:perf_hooks";
import { afterAll, beforeAll, it } from "vitest";
import { LoopbackRadio } from "../e2e/harness/loopback-radio";
import { click } from "../e2e/harness/ui";
import { Driver, HOST_BINARY, type HostSession } from "../e2e/harness/webdriver";
import { FirstSound } from "./harness/first-sound";
import {
  type CpuUse,
  descendantRunning,
  percent,
  topProcesses,
  treeUse,
} from "./harness/process-cpu";
import { SET_EFFECTS, START_RADIO, STOP_RADIO } from "./harness/radio-stages";

const STAGE_SECONDS = 20;
const ROUNDS = 2;
const FIRST_SOUND_TARGET_MS = 1500;
const CPU_TARGET_RATIO = 2;

const radio = new LoopbackRadio("pinknoise", true);
let driver: Driver;
let host: HostSession;
let listener: FirstSound;

beforeAll(async () => {
  await radio.start();
  driver = await Driver.start();
  host = await driver.launch([]);
  // Started without --show, as at login: the panel stays hidden.
  await host.waitFor("return document.hidden;");
  listener = new FirstSound();
});
afterAll(async () => {
  await listener?.stop();
  await host?.close();
  await driver?.stop();
  await radio.stop();
});

/** Once the Gen view shows it, the Simple mode switch's state. */
const SWITCH_STATE = `return document.querySelector('[role=switch][aria-label="Simple mode"]')?.getAttribute('aria-checked') ?? false;`;

const CHAIN_OFF = `
  const hooks = window.__hushwave;
  const settings = hooks.defaultEffectSettings();
  for (const key of hooks.APPLY_ORDER) settings[key].enabled = false;
  hooks.player.setEffects(settings);
  return hooks.APPLY_ORDER.filter((key) => hooks.player.getState().effectSettings[key].enabled);`;

/** Presses Play and returns the milliseconds until the first sound on any sink. */
async function playUntilHeard(): Promise<number> {
  const pressed = performance.now();
  await click(host, "Play");
  return (await listener.heardAfter(pressed)) - pressed;
}

const mean = (uses: CpuUse[]) => uses.reduce((sum, use) => sum + use.percent, 0) / uses.length;

it("prints the generator's first sound on a cold start, and its CPU against radio playback", async () => {
  const root = descendantRunning(HOST_BINARY);
  if (root === null) throw new Error(`no ${HOST_BINARY} running below this process`);

  await click(host, "Gen");
  const simple = await host.waitFor<string>(SWITCH_STATE, 15_000);
  if (simple !== "true") throw new Error(`simple mode is ${simple}, not on`);
  const coldMs = await playUntilHeard();
  await host.waitFor("return !!document.querySelector('button[aria-label=Stop]');");
  const stillOn = await host.run<string[]>(CHAIN_OFF);
  if (stillOn.length > 0) throw new Error(`effects still on: ${stillOn.join(", ")}`);

  const gen: CpuUse[] = [];
  const radioUse: CpuUse[] = [];
  const warmMs: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    if (round > 0) warmMs.push(await playUntilHeard());
    gen.push(await treeUse(root, STAGE_SECONDS));
    await click(host, "Stop");
    await host.run(START_RADIO, `${radio.base}/stream.mp3`, "engine");
    await host.run(SET_EFFECTS, "off");
    radioUse.push(await treeUse(root, STAGE_SECONDS));
    await host.run(STOP_RADIO);
  }

  const ratio = mean(gen) / mean(radioUse);
  const each = (uses: CpuUse[]) => uses.map((use) => percent(use).trim()).join(", ");
  console.log(
    [
      "Generated music in WebKitGTK (the real host, panel hidden):",
      `  first sound after Play, cold start: ${coldMs.toFixed(0)} ms (target < ${FIRST_SOUND_TARGET_MS} ms)` +
        `${warmMs.length > 0 ? `; pressed again: ${warmMs.map((ms) => ms.toFixed(0)).join(", ")} ms` : ""}`,
      `  % of one core over all its processes, ${STAGE_SECONDS} s stages alternating:`,
      `    generator, simple, chain off: ${each(gen)}  ${topProcesses(gen.at(-1) as CpuUse)}`,
      `    radio, effects off:           ${each(radioUse)}  ${topProcesses(radioUse.at(-1) as CpuUse)}`,
      `    generator / radio: ${ratio.toFixed(2)}x (target < ${CPU_TARGET_RATIO}x)`,
    ].join("\n"),
  );
});
