import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackRadio } from "./harness/loopback-radio";
import { highBandLevelWhen } from "./harness/player-bands";
import { click, clickStartingWith, fill, screenshot, seeText, slide } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

const playerState = (host: HostSession) =>
  host.run<{
    status: string;
    volume: number;
    isMuted: boolean;
    currentStationId: string | null;
    effectSettings: { lowPass: { enabled: boolean; intensity: number } };
    sleepTimer: { durationMinutes: number | null; sourceMode: string } | null;
  }>("return window.__hushwave.player.getState();");

describe("the main window in radio mode", () => {
  let driver: Driver;
  let host: HostSession;
  // White noise: broadband, so a low-pass shows plainly in the spectrum.
  const radio = new LoopbackRadio("whitenoise");
  const stream = { url: "" };
  const dataHome = mkdtempSync(join(tmpdir(), "hushwave-e2e-radio-"));

  beforeAll(async () => {
    await radio.start();
    stream.url = `${radio.base}/stream.mp3`;
    driver = await Driver.start({ dataHome });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.radio-view .player-card');");
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
    await radio.stop();
  });

  it("adds a custom stream after a live test and plays it", async () => {
    await screenshot(host, "radio-now-playing-idle");
    await click(host, "Stations");
    await click(host, "Custom");
    await seeText(host, "No custom stations yet");
    await click(host, "Add custom stream");
    await fill(host, "Stream URL", "ftp://127.0.0.1/stream.mp3");
    await seeText(host, "URL must start with http:// or https://");
    await fill(host, "Stream URL", stream.url);
    await fill(host, "Station name", "Loopback Noise");
    await click(host, "Test Stream");
    await seeText(host, "Stream is working!");
    await click(host, "Save Station");
    await host.waitFor("return !document.querySelector('.custom-form');");
    await screenshot(host, "radio-stations-custom");

    await click(host, "Loopback Noise");
    await host.waitFor("return window.__hushwave.player.getState().status === 'playing';", 20_000);
    await click(host, "Playing");
    await host.waitFor(
      "return document.querySelector('.record.spinning') && document.querySelector('[aria-label=\"Pause\"]');",
    );
    const state = await playerState(host);
    expect(state.currentStationId).toMatch(/^custom-station-\d+$/);
    expect(await host.run("return document.querySelector('.station-title').textContent;")).toBe(
      "Loopback Noise",
    );
    await screenshot(host, "radio-now-playing");
    await click(host, "Show visualizer");
    await host.waitFor("return document.querySelector('.visualizer canvas')?.width > 0;");
    await screenshot(host, "radio-visualizer");
    await click(host, "Change visualizer style");
    await seeText(host, "Aurora");
    await expectFeedOnlyWhileSeen(host);
    await click(host, "Show player");
    await click(host, "Stations");
    await click(host, "All");
    await screenshot(host, "radio-stations");
  });

  it("steers playback with the in-window shortcuts, but not from a text field", async () => {
    const press = (code: string, target = "document.body") =>
      host.run(
        `(${target}).dispatchEvent(new KeyboardEvent('keydown', { code: '${code}', key: '${code === "Space" ? " " : code}', bubbles: true, cancelable: true }));`,
      );
    await click(host, "Playing");
    const volume = (await playerState(host)).volume;
    await press("ArrowDown");
    await host.waitFor(
      `return window.__hushwave.player.getState().volume === ${Math.round((volume - 0.05) * 100) / 100};`,
    );
    await press("Space");
    await host.waitFor("return window.__hushwave.player.getState().status === 'paused';");
    await click(host, "Stations");
    await click(host, "Custom");
    await click(host, "Add custom stream");
    await press("Space", "document.querySelector('input[aria-label=\"Station name\"]')");
    await new Promise((r) => setTimeout(r, 300));
    expect((await playerState(host)).status).toBe("paused");
    await click(host, "Cancel");
    await press("Space");
    await host.waitFor("return window.__hushwave.player.getState().status === 'playing';", 20_000);
  });

  it("switches an effect on and the engine filters the stream", async () => {
    // After the resume above the relayed stream may take a moment to sound again.
    const before = await highBandLevelWhen(host, (level) => level > 60);
    expect(before).toBeGreaterThan(60);
    await click(host, "Effects");
    await click(host, "Toggle Low-Pass");
    await slide(host, "Low-Pass intensity", "100");
    const { effectSettings } = await playerState(host);
    expect(effectSettings.lowPass).toEqual({ enabled: true, intensity: 100 });
    const after = await highBandLevelWhen(host, (level) => level < before - 40);
    expect(after).toBeLessThan(before - 40);
    await screenshot(host, "radio-effects");

    await click(host, "Disable all effects");
    expect((await playerState(host)).effectSettings.lowPass.enabled).toBe(false);
    await click(host, "Enable all effects");
    expect((await playerState(host)).effectSettings.lowPass).toEqual({
      enabled: true,
      intensity: 100,
    });
  });

  it("imports a pack preset and shows the notice", async () => {
    await click(host, "Packs");
    await clickStartingWith(host, "Rainy Night Pack");
    await clickStartingWith(host, "Windowlight");
    await seeText(host, "Saved Windowlight");
    const { effectSettings } = await playerState(host);
    expect(effectSettings.lowPass).toEqual({ enabled: true, intensity: 38 });
    await screenshot(host, "radio-packs");
  });

  it("sets a 15-minute sleep timer shown in the header", async () => {
    await click(host, "Sleep timer");
    await click(host, "15m");
    const badge = await host.waitFor<string>(
      "const el = document.querySelector('.sleep-badge'); return el && el.title + '|' + el.textContent;",
    );
    expect(badge).toMatch(/^Sleep timer 1[45]:\d\d remaining\|1[45]:\d\d$/);
    const { sleepTimer } = await playerState(host);
    expect(sleepTimer).toMatchObject({ durationMinutes: 15, sourceMode: "radio" });
    await seeText(host, "Will stop Radio");
    await screenshot(host, "sleep-timer");
    await click(host, "Cancel");
    await host.waitFor("return !document.querySelector('.sleep-badge');");
  });

  it("finds mode, subview, volume, mute and theme as they were after a restart", async () => {
    await click(host, "Sleep timer");
    await click(host, "Playing");
    await slide(host, "Volume", "0.42");
    await click(host, "Mute");
    await click(host, "Effects");
    await click(host, "Settings");
    await click(host, "Forest Night");
    await host.waitFor("return document.documentElement.dataset.theme === 'forest-dark';");
    await screenshot(host, "settings-themes-forest-dark");

    await host.close();
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.settings-overlay .themes-grid');");
    expect(await host.run("return document.documentElement.dataset.theme;")).toBe("forest-dark");
    const state = await playerState(host);
    expect(state).toMatchObject({ volume: 0.42, isMuted: true, status: "idle" });
    await click(host, "Settings");
    await host.waitFor("return document.querySelector('.radio-view[data-subview=\"effects\"]');");
    expect(
      await host.run("return document.querySelector('[aria-label=\"Unmute\"]') !== null;"),
    ).toBe(false);
    await click(host, "Playing");
    await host.waitFor("return document.querySelector('[aria-label=\"Unmute\"]');");
    await screenshot(host, "radio-now-playing-forest-dark");
  });
});

/**
 * Hides the panel as the desktop would (its X window unmapped) and shows it again: while hidden,
 * the visualizer's spectrum is not read at all.
 */
async function expectFeedOnlyWhileSeen(host: HostSession): Promise<void> {
  const reads = () => host.run<number>("return window.__hushwave.player.__reads;");
  await host.run(`
    const player = window.__hushwave.player;
    const read = player.getFrequencyBands.bind(player);
    player.__reads = 0;
    player.getFrequencyBands = (...args) => (player.__reads++, read(...args));`);
  await host.waitFor("return window.__hushwave.player.__reads > 2;");
  // Another host still closing may show a panel of the same name: ours is the one whose page
  // hides when it goes.
  const panels = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Hushwave$"])
    .toString()
    .trim()
    .split("\n");
  let panel: string | undefined;
  for (const candidate of panels) {
    execFileSync("xdotool", ["windowunmap", "--sync", candidate]);
    try {
      await host.waitFor("return document.hidden;", panels.length === 1 ? 15_000 : 5000);
      panel = candidate;
      break;
    } catch {
      execFileSync("xdotool", ["windowmap", "--sync", candidate]);
    }
  }
  if (!panel) throw new Error(`hiding none of the panels ${panels.join(", ")} hid the page`);
  const hidden = await reads();
  // Twelve feed periods.
  await new Promise((r) => setTimeout(r, 500));
  expect(await reads()).toBe(hidden);
  execFileSync("xdotool", ["windowmap", "--sync", panel]);
  await host.waitFor(
    `return !document.hidden && window.__hushwave.player.__reads > ${hidden + 2};`,
  );
}
