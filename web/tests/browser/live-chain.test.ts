import { afterAll, beforeAll } from "vitest";
import { chainProbe, type ProbeRequest } from "../../../e2e/harness/chain-probe";
import { liveChainSuite } from "../../../e2e/harness/live-chain-suite";
import { type Harness, startHarness } from "./harness";

let h: Harness;

// The same hooks the real host installs under automation, from the same modules.
async function installHooks(): Promise<void> {
  await h.page.evaluate(async () => {
    const [engine, settings, presets, registry] = await Promise.all([
      window.load<typeof import("../../src/engine/audio-engine")>("/src/engine/audio-engine.ts"),
      window.load<typeof import("../../src/constants/effect-settings")>(
        "/src/constants/effect-settings.ts",
      ),
      window.load<typeof import("../../src/constants/presets")>("/src/constants/presets.ts"),
      window.load<typeof import("../../src/effects/registry")>("/src/effects/registry.ts"),
    ]);
    window.__hushwave = {
      AudioEngine: engine.AudioEngine,
      WORKLET_MODULES: engine.WORKLET_MODULES,
      normalize: settings.normalize,
      BUILT_IN_PRESETS: presets.BUILT_IN_PRESETS,
      createEffectUnits: registry.createEffectUnits,
      APPLY_ORDER: registry.APPLY_ORDER,
      LIVE_CHAIN: registry.LIVE_CHAIN,
      LIVE_TEXTURES: registry.LIVE_TEXTURES,
    };
  });
}

beforeAll(async () => {
  h = await startHarness();
  await installHooks();
});
afterAll(async () => h?.close());

// Chromium keeps the WebAssembly memories of every offline context a page rendered, and a
// renderer holds about 125: a fresh page every few requests keeps far below.
const REQUESTS_PER_PAGE = 8;
let requests = 0;

liveChainSuite(async (request: ProbeRequest) => {
  if (++requests % REQUESTS_PER_PAGE === 0) {
    await h.page.goto(`${h.origin}/__blank`);
    await installHooks();
  }
  return h.page.evaluate(chainProbe, request);
});
