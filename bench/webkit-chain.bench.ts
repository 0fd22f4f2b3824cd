// Offline render costs inside the real host's WebKitGTK engine (each processor, then the whole
// chain), against a plain gain rendered in the same page. Prints figures; asserts nothing about time.
import { afterAll, beforeAll, it } from "vitest";
import { RENDER_CHAIN_SCRIPT } from "../e2e/harness/render-chain";
import {
  formatProcessorCosts,
  type ProcessorCosts,
  RENDER_PROCESSORS_SCRIPT,
} from "../e2e/harness/render-processors";
import { Driver, type HostSession } from "../e2e/harness/webdriver";

const SECONDS = 60;
const RUNS = 3;

let driver: Driver;
let host: HostSession;

beforeAll(async () => {
  driver = await Driver.start();
  host = await driver.launch([]);
});
afterAll(async () => {
  await host?.close();
  await driver?.stop();
});

it("prints the chain's offline speed in WebKitGTK", async () => {
  const best = async (mode: string) => {
    let ms = Number.POSITIVE_INFINITY;
    for (let i = 0; i < RUNS; i++) {
      ms = Math.min(ms, (await host.run<{ ms: number }>(RENDER_CHAIN_SCRIPT, SECONDS, mode)).ms);
    }
    return ms;
  };
  const baseline = await best("baseline");
  const chain = await best("chain");
  const speed = (ms: number) => ((SECONDS * 1000) / ms).toFixed(1);
  console.log(
    [
      `WebKitGTK offline render of ${SECONDS} s stereo at 48 kHz (best of ${RUNS}):`,
      `  baseline (plain gain):  ${baseline.toFixed(0)} ms = ${speed(baseline)}x real time`,
      `  full chain, all on:     ${chain.toFixed(0)} ms = ${speed(chain)}x real time (target >= 50x)`,
      `  chain / baseline cost:  ${(chain / baseline).toFixed(1)}x`,
    ].join("\n"),
  );
});

it("prints each processor's cost in WebKitGTK", async () => {
  const costs = await host.run<ProcessorCosts>(RENDER_PROCESSORS_SCRIPT, "/worklets/", 10, 5);
  console.log(formatProcessorCosts("WebKitGTK", costs));
});
