import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { CaptureViewState } from "../../src/app/controllers/capture";
import type { CaptureTarget, NativeOutputDevice } from "../../src/player/capture-types";
import type { CaptureFixture } from "./capture-page";
import { type Harness, startHarness } from "./harness";

type Storage = typeof import("../../src/storage");
type CapturePage = typeof import("./capture-page");

// A one-pixel PNG: the host sends application icons as data addresses like this.
const ICON =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const app = (id: string, name: string, extra: Partial<CaptureTarget> = {}): CaptureTarget => ({
  id,
  kind: "application",
  name,
  bundleId: null,
  processId: Number(id.slice(4)),
  isCurrentProcess: false,
  iconBase64: null,
  ...extra,
});

const TARGETS: CaptureTarget[] = [
  {
    id: "system",
    kind: "system",
    name: "Entire System",
    bundleId: null,
    processId: null,
    isCurrentProcess: false,
    iconBase64: null,
  },
  app("pid:11", "Firefox", { bundleId: "org.mozilla.firefox", iconBase64: ICON }),
  app("pid:12", "mpv"),
];
const DEVICES: NativeOutputDevice[] = [
  { id: "pulse:speakers", name: "Speakers", isDefault: true },
  { id: "pulse:usb", name: "USB DAC", isDefault: false },
];

let h: Harness;
let page: Page;
beforeAll(async () => {
  h = await startHarness();
  page = h.page;
  await page.setViewportSize({ width: 350, height: 300 });
});
afterAll(async () => h?.close());

async function open(setup: Pick<CaptureFixture, "targets" | "devices">): Promise<void> {
  await page.goto(`${h.origin}/__blank`);
  await page.evaluate(async (setup) => {
    const storage = await window.load<Storage>("/src/storage/index.ts");
    storage.initStorage(storage.createStorage(new storage.MemoryStore()));
    const fixture = await window.load<CapturePage>("/tests/browser/capture-page.tsx");
    document.body.innerHTML = '<div id="app" style="height:300px"></div>';
    await fixture.mountCaptureFixture(document.getElementById("app") as HTMLElement, setup);
  }, setup);
  await page.getByRole("button", { name: "Capture", exact: true }).click();
}

const patch = (fields: Partial<CaptureViewState>) =>
  page.evaluate((f) => window.capture.patch(f), fields);
// The window restores the stored volume at opening; that is not the view's doing.
const calls = () =>
  page.evaluate(() => window.capture.calls.filter((call) => !call.startsWith("volume")));
const rowNames = () =>
  page
    .locator(".source-row .source-main")
    .evaluateAll((rows) => rows.map((r) => r.getAttribute("aria-label")));

describe("capture view", () => {
  beforeEach(async () => {
    await open({ targets: TARGETS, devices: DEVICES });
  });

  it("lists the sources with their icons, kinds and pin toggles; a pin moves its row up", async () => {
    await expect.poll(rowNames).toEqual(["Entire System", "Firefox", "mpv"]);
    const system = page.locator(".source-row").nth(0);
    expect(await system.innerText()).toContain("All system audio");
    expect(await system.locator("img").count()).toBe(0);
    expect(await page.locator(".source-row").nth(1).locator("img").getAttribute("src")).toBe(ICON);
    expect(await page.locator(".source-row").nth(2).innerText()).toContain("Application");
    // Only applications can be pinned.
    expect(await page.getByRole("button", { name: "Pin source", exact: true }).count()).toBe(2);

    await page
      .locator(".source-row")
      .nth(2)
      .getByRole("button", { name: "Pin source", exact: true })
      .click();
    await expect.poll(rowNames).toEqual(["Entire System", "mpv", "Firefox"]);
    await page.getByRole("button", { name: "Unpin source", exact: true }).click();
    await expect.poll(rowNames).toEqual(["Entire System", "Firefox", "mpv"]);
  });

  it("starts the chosen source, connecting with every row disabled, then shows the live card", async () => {
    await page.getByRole("button", { name: "mpv", exact: true }).click();
    await expect.poll(calls).toContain("start pid:12");
    await expect
      .poll(() => page.locator(".source-row.selected").innerText())
      .toContain("Connecting...");
    for (const row of await page.locator(".source-row button").all()) {
      expect(await row.isDisabled()).toBe(true);
    }

    await page.evaluate(() =>
      window.capture.finishStart({
        systemCaptureActive: true,
        systemCaptureTargetId: "pid:12",
        systemCaptureTargetName: "mpv",
        systemCaptureBuffering: true,
      }),
    );
    const card = page.getByRole("region", { name: "Capture", exact: true });
    await expect.poll(() => card.textContent()).toContain("Live");
    const text = await card.textContent();
    expect(text).toContain("System Audio");
    expect(text).toContain("mpv");
    expect(text).toContain("Buffering…");
    expect(text).toContain("Sound plays through the web view's output");
    expect(text).toContain(
      "Processed audio follows the system default output in this desktop runtime.",
    );

    await patch({
      systemCaptureBuffering: false,
      systemCaptureBufferLatencyMs: 85.4,
      systemCaptureUnderruns: 3,
      systemCaptureDroppedFrames: 512,
      nativePlaybackActive: true,
      nativePlaybackDeviceName: "Speakers",
      nativePlaybackError:
        "Native playback is running at 44100 Hz, but the web audio graph is 48000 Hz.",
    });
    await expect.poll(() => card.textContent()).toContain("85 ms");
    const live = await card.textContent();
    expect(live).toMatch(/Underruns\s*3/);
    expect(live).toMatch(/Dropped\s*512/);
    expect(live).toContain("Speakers");
    expect(live).not.toContain("web view's output");
    expect(live).toContain(
      "Native playback is running at 44100 Hz, but the web audio graph is 48000 Hz.",
    );

    await page.getByRole("button", { name: "Mute", exact: true }).click();
    await page.getByRole("button", { name: "Unmute", exact: true }).waitFor();
    await page.getByRole("button", { name: "Stop Capture", exact: true }).click();
    await expect.poll(rowNames).toEqual(["Entire System", "Firefox", "mpv"]);
    expect(await calls()).toEqual(["start pid:12", "mute", "stop"]);
  });

  it("offers System Default and the native devices as the output, and chooses among them", async () => {
    const select = page.getByRole("combobox", { name: "Output device", exact: true });
    await expect
      .poll(() => select.locator("option").allInnerTexts())
      .toEqual(["System Default", "Speakers", "USB DAC"]);
    await select.selectOption({ label: "USB DAC" });
    await select.selectOption({ label: "System Default" });
    expect(await calls()).toEqual(["output pulse:usb", "output null"]);
  });

  it("shows what the captured application plays and steers it from the card", async () => {
    await patch({
      systemCaptureActive: true,
      systemCaptureTargetId: "pid:12",
      systemCaptureTargetName: "mpv",
    });
    const card = page.getByRole("region", { name: "Capture", exact: true });
    await expect.poll(() => card.textContent()).toContain("System Audio");
    // Without a session the transport still reaches the application, as capture plays.
    await card.getByRole("button", { name: "Pause", exact: true }).click();
    expect(await card.getByRole("button", { name: "Seek back 10s" }).count()).toBe(0);

    await patch({
      mediaSession: {
        title: "Night Drive",
        artist: "Tone Band",
        album: "Sines",
        artwork: ICON,
        duration: 200,
        position: 50,
        playing: false,
        appName: "mpv",
        lastUpdatedAt: 1,
      },
    });
    // The position follows the session a render later than the title does.
    const lines = ["Night Drive", "Tone Band", "Sines", "via mpv", "0:50", "3:20"];
    await expect
      .poll(async () => {
        const shown = (await card.textContent()) ?? "";
        return lines.filter((line) => !shown.includes(line));
      })
      .toEqual([]);
    const text = await card.textContent();
    expect(text).not.toContain("System Audio");
    expect(await card.getByRole("img", { name: "Night Drive" }).getAttribute("src")).toBe(ICON);

    await card.getByRole("button", { name: "Play", exact: true }).click();
    await card.getByRole("button", { name: "Next track", exact: true }).click();
    // A refused command is not shown.
    await card.getByRole("button", { name: "Previous track", exact: true }).click();
    await card.getByRole("button", { name: "Seek back 10s", exact: true }).click();
    await card.getByRole("button", { name: "Seek forward 10s", exact: true }).click();
    const bar = card.getByRole("button", { name: "Seek", exact: true });
    const box = await bar.boundingBox();
    if (!box) throw new Error("the progress bar is not laid out");
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
    await expect
      .poll(calls)
      .toEqual([
        "media play-pause",
        "media play-pause",
        "media next",
        "media previous",
        "seek 40",
        "seek 60",
        expect.stringMatching(/^seek 1[45]\d/),
      ]);
    expect(await card.locator(".error").count()).toBe(0);

    // A track of unknown length: no progress and no seeking, the rest of the transport stays.
    await patch({
      mediaSession: {
        title: "Live Stream",
        artist: null,
        album: null,
        artwork: null,
        duration: 0,
        position: 0,
        playing: true,
        appName: null,
        lastUpdatedAt: 2,
      },
    });
    await expect.poll(() => card.textContent()).toContain("Live Stream");
    expect(await card.getByRole("button", { name: "Seek back 10s" }).count()).toBe(0);
    expect(await card.getByRole("button", { name: "Seek", exact: true }).count()).toBe(0);
    for (const name of ["Previous track", "Pause", "Next track"]) {
      expect(await card.getByRole("button", { name, exact: true }).count()).toBe(1);
    }
  });

  it("shows a list failure with the empty list and its Refresh action", async () => {
    await open({ targets: "no sound server", devices: "no sound server" });
    await expect
      .poll(() => page.locator(".source-picker").innerText())
      .toContain("Couldn't load capture targets: no sound server");
    const picker = await page.locator(".source-picker").innerText();
    expect(picker).toContain("No audible or pinned sources detected");
    expect(await page.locator(".output-choice").innerText()).toContain(
      "Couldn't load native output status: no sound server",
    );

    await page.evaluate((targets) => {
      window.capture.targets = targets;
    }, TARGETS);
    await page
      .locator(".source-empty")
      .getByRole("button", { name: "Refresh", exact: true })
      .click();
    await expect.poll(rowNames).toEqual(["Entire System", "Firefox", "mpv"]);
    expect(await page.locator(".source-picker").innerText()).not.toContain("Couldn't load");
  });
});
