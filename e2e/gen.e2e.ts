import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { click, screenshot, seeText } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

const savedNames = (host: HostSession) =>
  host.run<string[]>(
    "return JSON.parse(localStorage.getItem('hushwave:savedGenSeeds') ?? '[]').map((s) => s.name);",
  );

const shownSeed = (host: HostSession) =>
  host.run<string>("return document.querySelector('input[aria-label=Seed]')?.value ?? '';");

/** Waits for an enabled control with that accessible name: the view has reached that state. */
const seeControl = (host: HostSession, name: string) =>
  host.waitFor<boolean>(
    `return [...document.querySelectorAll('button')].some((b) => b.offsetParent !== null && !b.disabled && b.getAttribute('aria-label') === ${JSON.stringify(name)});`,
    30_000,
  );

describe("Gen mode", () => {
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    driver = await Driver.start({ dataHome: mkdtempSync(join(tmpdir(), "hushwave-e2e-gen-")) });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.main-window .header');");
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
  });

  it("plays, saves two seeds and finds them under Saved after a restart", async () => {
    await click(host, "Gen");
    await seeText(host, "Tokyo Rain");
    await screenshot(host, "gen-stopped");

    await click(host, "Play");
    await seeControl(host, "Stop");
    expect(
      await host.run<string | null>(
        "return document.querySelector('[role=alert]')?.textContent ?? null;",
      ),
    ).toBeNull();
    await screenshot(host, "gen-playing");

    await click(host, "Save seed");
    const first = await shownSeed(host);
    await click(host, "Next seed");
    await host.waitFor<boolean>(
      `return document.querySelector('input[aria-label=Seed]').value !== ${JSON.stringify(first)};`,
    );
    await click(host, "Save seed");
    await host.waitFor<boolean>(
      "return JSON.parse(localStorage.getItem('hushwave:savedGenSeeds') ?? '[]').length === 2;",
    );
    const names = await savedNames(host);
    expect(names[1]).toBe(`Tokyo Rain ${first}`);
    await click(host, "Saved");
    for (const name of names) await seeText(host, name);
    await screenshot(host, "gen-saved");
    await click(host, "Playing");
    await click(host, "Stop");
    await seeControl(host, "Play");

    await host.close();
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.main-window .header');");
    await click(host, "Saved");
    for (const name of names) await seeText(host, name);
  });
});
