import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { RENDER_CHAIN_SCRIPT } from "./harness/render-chain";
import { Driver, type HostSession } from "./harness/webdriver";

describe("the effect chain in the real host", () => {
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

  it("initialises from the embedded worklets and renders a non-silent signal through every effect", async () => {
    const result = await host.run<{ rms: number; frames: number }>(RENDER_CHAIN_SCRIPT, 2, "chain");
    expect(result.frames).toBe(96000);
    expect(result.rms).toBeGreaterThan(0.01);
  });
});
