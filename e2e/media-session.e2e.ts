import { type ChildProcess, spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackRadio } from "./harness/loopback-radio";
import { playerctl, TestMprisPlayer } from "./harness/mpris";
import {
  type Listening,
  listen,
  stopProcess,
  toneFile,
  untilPlaysOn,
} from "./harness/sound-server";
import { click, screenshot, seeText } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

// The two stations' sines, and the captured application's.
const LOW = 440;
const HIGH = 3000;
const TONE = 1000;
// Each station sounds near 0.35 at the player's volume; below this a sine is absent.
const ABSENT = 0.01;
const PRESENT = 0.05;

interface PageState {
  status: string;
  volume: number;
  currentStationId: string | null;
  systemCaptureActive: boolean;
  mediaSession: { title: string | null; position: number } | null;
}

const playerState = (host: HostSession) =>
  host.run<PageState>("return window.__hushwave.player.getState();");

/** Polls the default sink in short windows until `accept` holds; the last window comes back. */
async function hearUntil(
  accept: (heard: Listening) => boolean,
  timeoutMs = 20_000,
): Promise<Listening> {
  const deadline = Date.now() + timeoutMs;
  let heard = await listen("fake_speakers", [LOW, HIGH], 0.4);
  while (!accept(heard) && Date.now() < deadline) {
    heard = await listen("fake_speakers", [LOW, HIGH], 0.4);
  }
  return heard;
}

/** A station's level alone: the streamed level wavers a little, so the highest of a few windows. */
async function soloLevel(which: 0 | 1): Promise<number> {
  let level = 0;
  for (let i = 0; i < 4; i++) {
    const heard = await listen("fake_speakers", [LOW, HIGH], 0.4);
    level = Math.max(level, heard.amplitudes[which] ?? 0);
  }
  return level;
}

const only = (which: 0 | 1) => (heard: Listening) =>
  (heard.amplitudes[which] ?? 0) > PRESENT && (heard.amplitudes[1 - which] ?? 1) < ABSENT;
const both = (heard: Listening) => heard.amplitudes.every((a) => a > PRESENT);

describe("the media session", () => {
  const low = new LoopbackRadio(`sine ${LOW}`);
  const high = new LoopbackRadio(`sine ${HIGH}`);
  const work = mkdtempSync(join(tmpdir(), "hushwave-e2e-media-"));
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    await Promise.all([low.start(), high.start()]);
    // Added at the end of the catalog, one after the other: "next" goes from one to the other.
    low.manifests.set("/config/stations.json", {
      version: 1,
      additions: [
        {
          id: "loopback-low",
          name: "Loopback Low",
          genre: "ambient",
          streamUrl: `${low.base}/stream.mp3`,
        },
        {
          id: "loopback-high",
          name: "Loopback High",
          genre: "synthwave",
          streamUrl: `${high.base}/stream.mp3`,
        },
      ],
    });
    driver = await Driver.start({
      dataHome: join(work, "data"),
      env: { HUSHWAVE_CONFIG_URL: low.base },
    });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.radio-view .player-card');");
    await host.waitFor(`
      const h = window.__hushwave;
      await h.refreshStationManifest();
      return (await h.getStoredStationCatalog()).stations.some((s) => s.id === "loopback-high");
    `);
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
    await Promise.all([low.stop(), high.stop()]);
  });

  it("shows what a captured application plays and steers it from the capture card", async () => {
    const app = await TestMprisPlayer.start("tone_player", {
      title: "Night Drive",
      artist: "Sine Band",
      album: "Tones",
      lengthUs: 200_000_000,
      positionUs: 42_000_000,
      status: "Playing",
      identity: "Tone Player",
    });
    // The tone's stream names the test player's process as its own: the session and the
    // captured sound then belong to one application, as with a real player.
    let tone: ChildProcess | undefined;
    try {
      tone = spawn(
        "paplay",
        [
          `--property=application.process.id=${app.pid}`,
          "-d",
          "fake_speakers",
          toneFile(work, [TONE]),
        ],
        { stdio: "ignore" },
      );
      await untilPlaysOn(app.pid, "fake_speakers");
      const target = `pid:${app.pid}`;
      await click(host, "Capture");
      const name = await host.waitFor<string>(`
        const targets = await window.__hushwave.player.listSystemCaptureTargets();
        return targets.find((t) => t.id === ${JSON.stringify(target)})?.name ?? false;
      `);
      await click(host, "Refresh");
      await click(host, name);
      await host.waitFor("return window.__hushwave.player.getState().systemCaptureActive;", 20_000);
      await seeText(host, "Night Drive");
      for (const text of ["Sine Band", "Tones", "via Tone Player", "3:20"])
        await seeText(host, text);
      // The position the host reported, advancing on the card.
      await host.waitFor(
        "return /0:4[2-9]/.test(document.querySelector('.np-elapsed')?.textContent ?? '');",
      );
      await screenshot(host, "capture-now-playing");

      await click(host, "Next track");
      await app.waitForCalls("Next");
      await click(host, "Pause");
      await app.waitForCalls("PlayPause");
      await seeText(host, "Sine Band");
      await click(host, "Seek forward 10s");
      const [seek] = await app.waitForCalls("SetPosition");
      // Ten seconds on from where the card stood: 52 s and a little, in microseconds.
      const position = Number((seek?.args ?? [])[1]);
      expect(position).toBeGreaterThanOrEqual(52_000_000);
      expect(position).toBeLessThan(70_000_000);

      // Stopping the capture pauses the application, which would sound unprocessed again.
      await click(host, "Stop Capture");
      await app.waitForCalls("Pause");
      await host.waitFor("return !window.__hushwave.player.getState().systemCaptureActive;");
      expect((await playerState(host)).mediaSession).toBeNull();
    } finally {
      await stopProcess(tone);
      await app.stop();
    }
    await click(host, "Radio");
  });

  it("is a media player of the desktop: playerctl sees the station and drives the player", async () => {
    await host.run(`await window.__hushwave.player.playStation("loopback-low");`);
    await host.waitFor("return window.__hushwave.player.getState().status === 'playing';", 20_000);
    await expect
      .poll(() => playerctl("hushwave", "metadata", "title"), { timeout: 10_000 })
      .toBe("Loopback Low");
    expect(await playerctl("hushwave", "metadata", "artist")).toBe("Ambient / Study");
    expect(await playerctl("hushwave", "status")).toBe("Playing");

    await playerctl("hushwave", "play-pause");
    await host.waitFor("return window.__hushwave.player.getState().status === 'paused';");
    await expect.poll(() => playerctl("hushwave", "status")).toBe("Paused");
    await playerctl("hushwave", "play-pause");
    await host.waitFor("return window.__hushwave.player.getState().status === 'playing';", 20_000);

    await playerctl("hushwave", "next");
    await host.waitFor(
      "const s = window.__hushwave.player.getState(); return s.currentStationId === 'loopback-high' && s.status === 'playing';",
      20_000,
    );
    await expect.poll(() => playerctl("hushwave", "metadata", "title")).toBe("Loopback High");
    await seeText(host, "Loopback High");

    await playerctl("hushwave", "volume", "0.5");
    await host.waitFor("return window.__hushwave.player.getState().volume === 0.5;");
    await host.waitFor(
      "return document.querySelector('input[aria-label=\"Volume\"]')?.value === '0.5';",
    );
    await host.run("window.__hushwave.player.setVolume(0.7);");
  });

  it("fades one station into the next with the switch on: both heard in the overlap, then only the new one", async () => {
    await click(host, "Playing");
    await host.run(`await window.__hushwave.player.playStation("loopback-low");`);
    await host.waitFor("return window.__hushwave.player.getState().status === 'playing';", 20_000);
    expect(only(0)(await hearUntil(only(0))), "the first station alone").toBe(true);
    const oldLevel = await soloLevel(0);

    await click(host, "Fade between stations");
    await host.waitFor(
      "return document.querySelector('[aria-label=\"Fade between stations\"]')?.getAttribute('aria-checked') === 'true';",
    );
    await click(host, "Next station");
    const overlap = await hearUntil(both);
    expect(both(overlap), `heard ${overlap.amplitudes}`).toBe(true);
    // Heard together for longer than one window can straddle a cut.
    const still = await listen("fake_speakers", [LOW, HIGH], 0.4);
    expect(both(still), `heard ${still.amplitudes}`).toBe(true);
    const after = await hearUntil(only(1));
    expect(only(1)(after), `heard ${after.amplitudes}`).toBe(true);
    // No bump: in the overlap the two carry about the power of one station alone (two at full
    // level would be 2); the margin is the measurement's, a few per cent of each level.
    const newLevel = await soloLevel(1);
    for (const heard of [overlap, still]) {
      const [old = 0, next = 0] = heard.amplitudes;
      const power = (old / oldLevel) ** 2 + (next / newLevel) ** 2;
      expect(power, `heard ${heard.amplitudes}`).toBeLessThan(1.5);
    }
    expect((await playerState(host)).currentStationId).toBe("loopback-high");
  });
});
