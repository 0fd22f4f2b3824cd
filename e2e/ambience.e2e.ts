import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackRadio } from "./harness/loopback-radio";
import { recordMonitor, toneAmplitude } from "./harness/sound-server";
import { click, screenshot, slide } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

const STATION_TONE = 440;
// The null sinks add no noise: with the station's pure tone alone, next to nothing sounds above 2 kHz.
const QUIET = 0.0005;
// Fire's crackle is its only bright part; at the default levels it measures some 0.002 here.
const AUDIBLE = 0.001;

/** One two-pole high-pass at 2 kHz over the signal, in place. */
function highPass(x: Float64Array): void {
  const w = (2 * Math.PI * 2000) / 48_000;
  const alpha = Math.sin(w) / (2 * Math.SQRT1_2);
  const a0 = 1 + alpha;
  const b0 = (1 + Math.cos(w)) / 2 / a0;
  const b1 = -(1 + Math.cos(w)) / a0;
  const a1 = (-2 * Math.cos(w)) / a0;
  const a2 = (1 - alpha) / a0;
  let [x1, x2, y1, y2] = [0, 0, 0, 0];
  for (let i = 0; i < x.length; i++) {
    const v = x[i] ?? 0;
    const y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
    [x2, x1, y2, y1] = [x1, v, y1, y];
    x[i] = y;
  }
}

/**
 * RMS of the left channel above about 2 kHz (six poles), where the station's 440 Hz sine is
 * down by some 80 dB.
 */
function brightLevel(samples: Float32Array): number {
  const n = Math.floor(samples.length / 2);
  const left = Float64Array.from({ length: n }, (_, i) => samples[i * 2] ?? 0);
  for (let pass = 0; pass < 3; pass++) highPass(left);
  // The filters' first few milliseconds settle; they do not count.
  const settled = left.subarray(4800);
  return Math.sqrt(settled.reduce((sum, v) => sum + v * v, 0) / Math.max(1, settled.length));
}

interface Heard {
  bright: number;
  tone: number;
}

async function hear(): Promise<Heard> {
  const samples = await recordMonitor("fake_speakers", 1.5);
  return { bright: brightLevel(samples), tone: toneAmplitude(samples, STATION_TONE) };
}

/** Listens until `accept` holds or the time is up; the last listening comes back. */
async function hearUntil(accept: (h: Heard) => boolean, timeoutMs = 15_000): Promise<Heard> {
  const deadline = Date.now() + timeoutMs;
  let heard = await hear();
  while (!accept(heard) && Date.now() < deadline) heard = await hear();
  return heard;
}

const pressed = (host: HostSession) =>
  host.run<string[]>(
    "return [...document.querySelectorAll('.ambient-buttons button[aria-pressed=\"true\"]')].map((b) => b.getAttribute('aria-label'));",
  );

// Loop lengths of the local library, as web/tools/sounds renders them.
const LOOP_SECONDS: Record<string, number> = {
  "rain-1": 16,
  "fire-1": 16,
  "thunder-2": 24,
  "waves-2": 18,
  wind: 20,
  chimes: 24,
  "keyboard-3": 12,
  vinyl: 18,
};

describe("ambience layers", () => {
  const radio = new LoopbackRadio(`sine ${STATION_TONE}`);
  const dataHome = mkdtempSync(join(tmpdir(), "hushwave-e2e-ambience-"));
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    await radio.start();
    driver = await Driver.start({ dataHome });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.main-window .header');");
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
    await radio.stop();
  });

  it("decodes the app's own sounds in the web view at their lengths", async () => {
    const durations = await host.run<Record<string, number>>(
      `const context = new OfflineAudioContext(2, 1, 44100);
       const out = {};
       for (const path of args[0]) {
         const bytes = await (await fetch(path)).arrayBuffer();
         out[path] = (await context.decodeAudioData(bytes)).duration;
       }
       return out;`,
      [
        ...Object.keys(LOOP_SECONDS).map((id) => `/sounds/ambience/${id}.ogg`),
        "/sounds/chime-focus.mp3",
        "/sounds/chime-break.mp3",
      ],
    );
    for (const [id, seconds] of Object.entries(LOOP_SECONDS)) {
      expect(durations[`/sounds/ambience/${id}.ogg`]).toBeCloseTo(seconds, 3);
    }
    expect(durations["/sounds/chime-focus.mp3"]).toBeGreaterThan(2.3);
    expect(durations["/sounds/chime-break.mp3"]).toBeGreaterThan(2.5);
  });

  it("plays rain and fire over a station, refuses a fifth layer and keeps the mix over a restart", async () => {
    await host.run(
      `const h = window.__hushwave;
       const station = await h.addCustomStation("Loopback Tone", args[0]);
       await h.player.playStation(station.id);`,
      `${radio.base}/stream.mp3`,
    );
    await host.waitFor("return window.__hushwave.player.getState().status === 'playing';", 20_000);
    // The stream's first moments can carry its start's step; a settled take counts.
    const alone = await hearUntil((h) => h.tone > 0.05 && h.bright < QUIET);
    expect(alone.tone).toBeGreaterThan(0.05);
    expect(alone.bright, "the station alone").toBeLessThan(QUIET);

    await click(host, "BG");
    await click(host, "Steady");
    await click(host, "Crackle");
    const both = await hearUntil((h) => h.bright > AUDIBLE * 2);
    expect(both.bright, "ambience on the output").toBeGreaterThan(AUDIBLE * 2);
    expect(both.tone, "the station still plays").toBeGreaterThan(0.05);
    await screenshot(host, "ambience");

    // Each of the two is heard on its own, and each slider silences its own layer.
    await slide(host, "Fire volume", "0");
    const rain = await hearUntil((h) => h.bright > AUDIBLE);
    expect(rain.bright, "rain alone").toBeGreaterThan(AUDIBLE);
    await slide(host, "Rain volume", "0");
    const neither = await hearUntil((h) => h.bright < QUIET);
    expect(neither.bright, "both at level 0").toBeLessThan(QUIET);
    await slide(host, "Fire volume", "0.5");
    const fire = await hearUntil((h) => h.bright > AUDIBLE);
    expect(fire.bright, "fire alone").toBeGreaterThan(AUDIBLE);
    await slide(host, "Rain volume", "0.5");

    // Master 0 silences the mix but switches nothing off.
    await slide(host, "Ambient master volume", "0");
    const muted = await hearUntil((h) => h.bright < QUIET);
    expect(muted.bright, "master 0").toBeLessThan(QUIET);
    expect((await pressed(host)).sort()).toEqual(["Crackle", "Steady"]);
    await slide(host, "Ambient master volume", "0.5");

    await click(host, "Distant");
    await click(host, "Gentle");
    const refused = await host.run<{ disabled: boolean; title: string }>(
      "const b = document.querySelector('button[aria-label=\"Wind Off\"]'); return { disabled: b.disabled, title: b.title };",
    );
    expect(refused).toEqual({ disabled: true, title: "Max 4 layers" });
    const four = ["Steady", "Crackle", "Distant", "Gentle"];
    expect((await pressed(host)).sort()).toEqual([...four].sort());
    await screenshot(host, "ambience-full");

    await host.run("window.__hushwave.player.stop();");
    await host.close();
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.ambient-overlay');");
    await host.waitFor(
      "return document.querySelectorAll('.ambient-buttons button[aria-pressed=\"true\"]').length === 4;",
    );
    expect((await pressed(host)).sort()).toEqual([...four].sort());
    // Without a station, what sounds now is the restored mix.
    const restored = await hearUntil((h) => h.bright > AUDIBLE * 2);
    expect(restored.bright, "the mix plays after the restart").toBeGreaterThan(AUDIBLE * 2);
    expect(restored.tone).toBeLessThan(0.01);
  });
});
