// Each worklet processor's cost inside Chromium's audio engine, over a plain gain in the same
// page. Prints figures; asserts nothing about time.
import { afterAll, beforeAll, it } from "vitest";
import {
  formatProcessorCosts,
  type ProcessorCosts,
  RENDER_PROCESSORS_SCRIPT,
} from "../e2e/harness/render-processors";
import { type Harness, startHarness } from "../web/tests/browser/harness";

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => h?.close());

it("prints each processor's cost in Chromium", async () => {
  const costs = (await h.page.evaluate(
    `(async (...args) => { ${RENDER_PROCESSORS_SCRIPT} })("/worklets/", 10, 5)`,
  )) as ProcessorCosts;
  console.log(formatProcessorCosts("Chromium", costs));
});
