import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from "vitest";
import { highBandLevel, highBandLevelWhen } from "./harness/player-bands";
import {
  playFile,
  recordMonitor,
  stopProcess,
  toneAmplitude,
  toneFile,
  untilPlaysOn,
} from "./harness/sound-server";
import { choose, click, fill, screenshot, seeText, slide } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

const savedNames = (host: HostSession) =>
  host.run<string[]>(
    "return JSON.parse(localStorage.getItem('hushwave:savedGenSeeds') ?? '[]').map((s) => s.name);",
  );

const LOW = 440;
const HIGH = 3000;

const shownSeed = (host: HostSession) =>
  host.run<string>("return document.querySelector('input[aria-label=Seed]')?.value ?? '';");

/** Waits for an enabled control with that accessible name: the view has reached that state. */
const seeControl = (host: HostSession, name: string) =>
  host.waitFor<boolean>(
    `return [...document.querySelectorAll('button')].some((b) => b.offsetParent !== null && !b.disabled && b.getAttribute('aria-label') === ${JSON.stringify(name)});`,
    30_000,
  );

/** Opens Gen's Playing tab and starts the music unless it plays already. */
async function startMusic(host: HostSession): Promise<void> {
  await click(host, "Gen");
  await click(host, "Playing");
  const stopped = await host.run<boolean>(
    "return [...document.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === 'Play');",
  );
  if (stopped) await click(host, "Play");
  await seeControl(host, "Stop");
}

const lowPass = (host: HostSession) =>
  host.run<{ enabled: boolean; intensity: number }>(
    "return window.__hushwave.player.getState().effectSettings.lowPass;",
  );

/** Root mean square of the left channel. */
function rms(samples: Float32Array): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i += 2) sum += (samples[i] ?? 0) ** 2;
  return Math.sqrt(sum / Math.max(1, samples.length / 2));
}

/** What a monitor carries besides the given sines: the level left once their power is taken out. */
function besides(samples: Float32Array, frequencies: number[]): number {
  const sines = frequencies.reduce((sum, f) => sum + toneAmplitude(samples, f) ** 2 / 2, 0);
  return Math.sqrt(Math.max(0, rms(samples) ** 2 - sines));
}

/** Records a monitor until `accept` holds of its level or the time is up; the last level comes back. */
async function levelUntil(
  sink: string,
  level: (samples: Float32Array) => number,
  accept: (value: number) => boolean,
  timeoutMs = 15_000,
): Promise<number> {
  const deadline = Date.now() + timeoutMs;
  let value = level(await recordMonitor(sink, 1.5));
  while (!accept(value) && Date.now() < deadline) value = level(await recordMonitor(sink, 1.5));
  return value;
}

// The web view plays to the default sink; the player's native output is heard on its own.
const SPEAKERS = "fake_speakers";
const NATIVE_OUT = "fake_native_out";
// Music at the player's level sits far above this; the null sinks add no noise of their own.
const HEARD = 0.01;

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
    expect(names[0]).not.toBe(names[1]);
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

  it("is heard through the player's chain, and the Low-Pass takes its highs", async () => {
    await startMusic(host);
    const heard = await levelUntil(SPEAKERS, rms, (level) => level > HEARD);
    expect(heard).toBeGreaterThan(HEARD);

    await click(host, "Effects");
    if ((await lowPass(host)).enabled) await click(host, "Toggle Low-Pass");
    await host.waitFor(
      "return !window.__hushwave.player.getState().effectSettings.lowPass.enabled;",
    );
    // Generated music's highs come and go with its hits, and are soft to begin with (the
    // generator's own low-pass): the filter is judged against their mean just before.
    await highBandLevelWhen(host, (level) => level > 12);
    const open =
      (await highBandLevel(host)) + (await highBandLevel(host)) + (await highBandLevel(host));
    expect(open / 3).toBeGreaterThan(12);
    await click(host, "Toggle Low-Pass");
    await slide(host, "Low-Pass intensity", "100");
    expect(await lowPass(host)).toEqual({ enabled: true, intensity: 100 });
    const filtered = await highBandLevelWhen(host, (level) => level < 0.6 * (open / 3));
    expect(filtered).toBeLessThan(0.6 * (open / 3));
  });

  it("regenerates to another seed and keeps playing", async () => {
    await startMusic(host);
    const before = await shownSeed(host);
    const next = String((Number(before) + 4321) % 100_000);
    await fill(host, "Seed", next);
    await click(host, "Regenerate");
    await host.waitFor<boolean>(
      `return JSON.parse(localStorage.getItem('hushwave:genState') ?? '{}').seed === ${next};`,
    );
    expect(await shownSeed(host)).toBe(next);
    await seeControl(host, "Stop");
    const heard = await levelUntil(SPEAKERS, rms, (level) => level > HEARD);
    expect(heard).toBeGreaterThan(HEARD);
  });

  it("stops when a capture starts, and its music leaves the output", async () => {
    const work = mkdtempSync(join(tmpdir(), "hushwave-e2e-gen-capture-"));
    const tone = playFile(SPEAKERS, toneFile(work, [LOW, HIGH]));
    onTestFinished(() => stopProcess(tone));
    await untilPlaysOn(tone.pid ?? 0, SPEAKERS);
    onTestFinished(() =>
      host.run(
        "const p = window.__hushwave.player; if (p.getState().systemCaptureActive) await p.stopSystemCapture();",
      ),
    );
    // A plain chain: what the chosen output carries besides the tone is then the music alone.
    await startMusic(host);
    await click(host, "Effects");
    await click(host, "Disable all effects");
    await click(host, "Playing");
    const music = await levelUntil(SPEAKERS, rms, (level) => level > HEARD);
    expect(music).toBeGreaterThan(HEARD);

    await click(host, "Capture");
    await host.waitFor(
      "return [...document.querySelectorAll('.source-picker button')].some((b) => b.getAttribute('aria-label') === 'paplay');",
    );
    await choose(host, "Output device", "Fake_Native_Out");
    await click(host, "paplay");
    await host.waitFor(
      "const s = window.__hushwave.player.getState(); return s.systemCaptureActive && s.nativePlaybackActive;",
      20_000,
    );
    // The captured tone is heard on the chosen output, and nothing else is, there or anywhere.
    const toneHeard = await levelUntil(
      NATIVE_OUT,
      (s) => toneAmplitude(s, LOW),
      (a) => a > 0.05,
    );
    expect(toneHeard).toBeGreaterThan(0.05);
    const rest = await levelUntil(
      NATIVE_OUT,
      (s) => besides(s, [LOW, HIGH]),
      (l) => l < HEARD / 4,
    );
    expect(rest).toBeLessThan(HEARD / 4);
    const left = await levelUntil(SPEAKERS, rms, (level) => level < HEARD / 4);
    expect(left).toBeLessThan(HEARD / 4);

    await click(host, "Gen");
    await click(host, "Playing");
    await seeControl(host, "Play");
  });
});
