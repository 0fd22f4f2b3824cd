import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, onTestFinished } from "vitest";
import {
  type Listening,
  listen,
  playFile,
  sinkNames,
  sinkOf,
  stopProcess,
  toneFile,
  untilPlaysOn,
} from "./harness/sound-server";
import { choose, click, screenshot, seeText, slide } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

const LOW = 440;
const HIGH = 3000;
// Each sine of the test tone is written at this amplitude.
const TONE = 0.25;
// Below this a sine is absent: the null sinks add no noise, so silence measures ~0.
const ABSENT = 0.005;

interface CaptureState {
  systemCaptureActive: boolean;
  systemCaptureTargetId: string | null;
  systemCaptureBufferLatencyMs: number | null;
  systemCaptureBuffering: boolean;
  nativePlaybackActive: boolean;
  nativePlaybackDeviceName: string | null;
  nativePlaybackError: string | null;
  error: string | null;
}

const playerState = (host: HostSession) =>
  host.run<CaptureState>("return window.__hushwave.player.getState();");

/** Listens to a monitor until `accept` holds or the time is up; the last listening comes back. */
async function listenUntil(
  sink: string,
  accept: (heard: Listening) => boolean,
  timeoutMs = 15_000,
): Promise<Listening> {
  const deadline = Date.now() + timeoutMs;
  let heard = await listen(sink, [LOW, HIGH]);
  while (!accept(heard) && Date.now() < deadline) heard = await listen(sink, [LOW, HIGH]);
  return heard;
}

const taps = () => sinkNames().filter((name) => name.startsWith("hushwave_tap_"));

const lowPassed = (heard: Listening) => {
  const [low = 0, high = 0] = heard.amplitudes;
  return low > 0.05 && high < low / 10;
};
const silent = (heard: Listening) => heard.amplitudes.every((a) => a < ABSENT);
const dry = (heard: Listening) => heard.amplitudes.every((a) => a > TONE * 0.8);
// Both sines, in about the balance they were written (the player's volume scales them).
const whole = (heard: Listening) => {
  const [low = 0, high = 0] = heard.amplitudes;
  return low > 0.05 && high > low * 0.7 && high < low / 0.7;
};

describe("capture mode", () => {
  let driver: Driver;
  let host: HostSession;
  let player: ChildProcess | undefined;
  const work = mkdtempSync(join(tmpdir(), "hushwave-e2e-capture-"));

  beforeAll(async () => {
    // A 440 Hz sine with a 3 kHz one on top: a low-pass shows as the upper one fading.
    player = playFile("fake_speakers", toneFile(work, [LOW, HIGH]));
    await untilPlaysOn(player.pid ?? 0, "fake_speakers");
    driver = await Driver.start({ dataHome: join(work, "data") });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.radio-view');");
  });
  // A failed case must not leave its capture running into the next one.
  afterEach(async () => {
    if (!host) return;
    await host.run(
      "const p = window.__hushwave.player; if (p.getState().systemCaptureActive) await p.stopSystemCapture();",
    );
    await click(host, "Playing");
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
    await stopProcess(player);
  });

  async function stopAndCheckRestored(): Promise<void> {
    await click(host, "Playing");
    await click(host, "Stop Capture");
    await host.waitFor("return !window.__hushwave.player.getState().systemCaptureActive;");
    await host.waitFor("return document.querySelector('.source-picker');");
    expect(sinkOf(player?.pid ?? 0)).toBe("fake_speakers");
    expect(taps()).toEqual([]);
    expect(dry(await listenUntil("fake_speakers", dry))).toBe(true);
  }

  it("captures an application and plays it processed, once, on the chosen output", async () => {
    await click(host, "Capture");
    await host.waitFor(
      "return [...document.querySelectorAll('.source-picker button')].some((b) => b.getAttribute('aria-label') === 'paplay');",
    );
    await screenshot(host, "capture-sources");
    await choose(host, "Output device", "Fake_Native_Out");
    await click(host, "paplay");
    await host.waitFor(
      "const s = window.__hushwave.player.getState(); return s.systemCaptureActive && s.nativePlaybackActive;",
      20_000,
    );
    const started = await playerState(host);
    expect(started.systemCaptureTargetId).toBe(`pid:${player?.pid}`);
    expect(started.nativePlaybackDeviceName).toBe("Fake_Native_Out");
    expect(started.error).toBeNull();

    // Unprocessed, the tone reaches the chosen output whole...
    const plain = await listenUntil("fake_native_out", whole);
    expect(whole(plain), `heard ${plain.amplitudes}`).toBe(true);
    await click(host, "Effects");
    await click(host, "Toggle Low-Pass");
    await slide(host, "Low-Pass intensity", "100");
    // ...and with the low-pass on, its upper sine fades there, while its own sink stays silent.
    const wet = await listenUntil("fake_native_out", lowPassed);
    expect(lowPassed(wet), `heard ${wet.amplitudes}`).toBe(true);
    expect(silent(await listen("fake_speakers", [LOW, HIGH]))).toBe(true);

    // The jitter buffer settles near its 4096-frame prefill (85 ms at 48 kHz).
    const latency = await host.waitFor<number>(
      "const s = window.__hushwave.player.getState(); return !s.systemCaptureBuffering && s.systemCaptureBufferLatencyMs >= 40 && s.systemCaptureBufferLatencyMs <= 200 && s.systemCaptureBufferLatencyMs;",
    );
    expect(latency).toBeGreaterThanOrEqual(40);
    await click(host, "Playing");
    await host.waitFor(
      "return document.querySelector('.capture-card')?.textContent.includes('Live');",
    );
    await seeText(host, "paplay");
    await screenshot(host, "capture-live");

    await stopAndCheckRestored();
  });

  it("captures the whole system the same way", async () => {
    await click(host, "Entire System");
    await host.waitFor(
      "const s = window.__hushwave.player.getState(); return s.systemCaptureActive && s.nativePlaybackActive;",
      20_000,
    );
    expect((await playerState(host)).systemCaptureTargetId).toBe("system");
    const wet = await listenUntil("fake_native_out", lowPassed);
    expect(lowPassed(wet), `heard ${wet.amplitudes}`).toBe(true);
    expect(silent(await listen("fake_speakers", [LOW, HIGH]))).toBe(true);
    await stopAndCheckRestored();
  });

  it("falls back to the web view's output, and says why, on an output at another rate", async () => {
    // The device runs at 44.1 kHz with someone playing on it. Idle, the server may have moved it
    // to another rate for an earlier suite's stream; a stream that starts while it is suspended
    // sets its rate again.
    execFileSync("pactl", ["suspend-sink", "fake_headphones", "1"]);
    const busy = spawn(
      "pacat",
      ["--playback", "-d", "fake_headphones", "--rate=44100", "--channels=2", "--raw", "/dev/zero"],
      { stdio: "ignore" },
    );
    onTestFinished(() => stopProcess(busy));
    await untilPlaysOn(busy.pid ?? 0, "fake_headphones");
    execFileSync("pactl", ["suspend-sink", "fake_headphones", "0"]);
    await choose(host, "Output device", "Fake_Headphones");
    await click(host, "paplay");
    await host.waitFor("return window.__hushwave.player.getState().systemCaptureActive;", 20_000);
    const text = "Native playback is running at 44100 Hz, but the web audio graph is 48000 Hz.";
    await seeText(host, text);
    const state = await playerState(host);
    expect(state).toMatchObject({ nativePlaybackActive: false, nativePlaybackError: text });
    // Heard through the web view on the default sink instead, processed, and not on the device.
    const wet = await listenUntil("fake_speakers", lowPassed);
    expect(lowPassed(wet), `heard ${wet.amplitudes}`).toBe(true);
    expect(silent(await listen("fake_headphones", [LOW, HIGH]))).toBe(true);
    await screenshot(host, "capture-fallback");
    await stopAndCheckRestored();
  });
});
