import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { UpdateMode } from "../../src/host/updater";
import { type Harness, startHarness } from "./harness";

type AboutPage = typeof import("./about-page");

let h: Harness;
let page: Page;
beforeAll(async () => {
  h = await startHarness();
  page = h.page;
  await page.setViewportSize({ width: 350, height: 300 });
});
afterAll(async () => h?.close());

async function open(mode: UpdateMode, offers: unknown[] = []): Promise<void> {
  await page.goto(`${h.origin}/__blank`);
  await page.evaluate(
    async ({ mode, offers }) => {
      const fixture = await window.load<AboutPage>("/tests/browser/about-page.tsx");
      document.body.innerHTML = '<div id="app"></div>';
      const root = document.getElementById("app") as HTMLElement;
      // The silent check at opening takes the first answer.
      const pending = fixture.mountAboutFixture(root, mode);
      window.about.offers.push(...(offers as never[]));
      await pending;
    },
    { mode, offers },
  );
}

const text = () => page.locator(".update-block").innerText();
const button = (name: string) => page.getByRole("button", { name, exact: true });

describe("Settings → About updates", () => {
  it("says where updates come from when the app does not update itself", async () => {
    await open("off");
    await expect
      .poll(() => page.locator(".update-note").innerText())
      .toBe("Updates are off in this build.");
    await open("package-manager");
    await expect
      .poll(() => page.locator(".update-note").innerText())
      .toBe("Updates come from your package manager.");
    expect(await page.getByRole("button", { name: "Check" }).count()).toBe(0);
  });

  it("checks, installs with progress and relaunches", async () => {
    const offer = { version: "0.6.0", notes: "Quieter crackle" };
    await open("self", [null, offer, offer]);
    await expect.poll(text).toContain("Up to date");
    await button("Check").click();
    await expect.poll(text).toContain("Update 0.6.0 available");

    await button("Install").click();
    await expect.poll(text).toContain("Downloading update...");
    expect(await button("Installing...").isDisabled()).toBe(true);
    expect(await button("Check").isDisabled()).toBe(true);
    await page.evaluate(() => {
      window.about.emit({ event: "Started", data: { contentLength: 4096 } });
      window.about.emit({ event: "Progress", data: { chunkLength: 1024 } });
    });
    await expect.poll(text).toContain("Downloading update... 25%");
    await page.evaluate(() => {
      window.about.emit({ event: "Progress", data: { chunkLength: 3072 } });
      window.about.emit({ event: "Finished" });
      window.about.finishDownload();
    });
    await expect.poll(() => page.evaluate(() => window.about.relaunched)).toBe(true);
  });

  it("shows the download's size without a length, and a refused install's reason", async () => {
    const offer = { version: "0.6.0", notes: null };
    await open("self", [offer, offer]);
    await expect.poll(text).toContain("Update 0.6.0 available");
    await button("Install").click();
    await page.evaluate(() => {
      window.about.emit({ event: "Started", data: { contentLength: null } });
      window.about.emit({ event: "Progress", data: { chunkLength: 3 * 1024 } });
    });
    await expect.poll(text).toContain("Downloading update... 3 KB");
    await page.evaluate(() =>
      window.about.finishDownload(
        "The update was refused: The update's signature does not match the download",
      ),
    );
    await expect.poll(text).toContain("The update's signature does not match the download");
    expect(await text()).not.toContain("Downloading update");
    expect(await button("Install").count()).toBe(0);
    expect(await page.evaluate(() => window.about.relaunched)).toBe(false);
  });
});
