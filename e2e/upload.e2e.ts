import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Decoded, decodeFile, dominantFrequency, peakOf, sineWav } from "./harness/audio-file";
import { click, screenshot, seeText } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

const TONE_HZ = 440;
const SECONDS = 20;
// "lofi-cover" slows to 1 − 35 ÷ 100 × 0.5 of the tempo.
const COVER_RATE = 0.825;
const CEILING = 0.98;
const ONE_LSB = 1 / 32767;

const status = (host: HostSession) =>
  host.run<string>(
    "return document.querySelector('[data-testid=upload-status]')?.textContent ?? '';",
  );

/** Exports in the chosen format and style; the decoded file that the host saved. */
async function exportAs(host: HostSession, format: "MP3" | "WAV"): Promise<Decoded> {
  await host.run("document.querySelector('[data-testid=upload-saved]')?.remove();");
  await click(host, format);
  await click(host, `Export ${format}`);
  const path = await host.waitFor<string>(
    `const saved = document.querySelector('[data-testid=upload-saved]');
     const error = document.querySelector('.upload-error');
     if (error) throw new Error(error.textContent);
     return saved ? saved.textContent.replace(/^Saved to /, '') : '';`,
    120_000,
  );
  // A second export of the same name is numbered, never written over the first.
  expect(path).toMatch(new RegExp(`/tone-cover( \\(\\d+\\))?\\.${format.toLowerCase()}$`));
  return decodeFile(path);
}

describe("upload mode", () => {
  const work = mkdtempSync(join(tmpdir(), "hushwave-e2e-upload-"));
  const exports = join(work, "exports");
  const dataHome = join(work, "data");
  const source = join(work, "tone.wav");
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    mkdirSync(exports);
    // Loud on purpose: the render must come back down to the ceiling.
    sineWav(source, {
      frequency: TONE_HZ,
      seconds: SECONDS,
      rate: 48_000,
      channels: 2,
      amplitude: 0.99,
    });
    driver = await Driver.start({ dataHome, env: { HUSHWAVE_EXPORT_DIR: exports } });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.main-window .header');");
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
  });

  it("loads a file through the chooser, previews and exports both styles", async () => {
    await click(host, "Upload");
    await seeText(host, "Drop audio file here");
    await host.chooseFile("input[type=file]", source);
    await seeText(host, "tone.wav");
    await seeText(host, "0:20 · ");
    await seeText(host, "Stereo");
    await screenshot(host, "upload-loaded");

    await click(host, "Lo-Fi Cover");
    await seeText(host, "Press play to build cover");
    await click(host, "Play preview");
    await host.waitFor(
      "return /^(Building lo-fi cover\\.\\.\\.|Applying effects \\d+%)$/.test(document.querySelector('[data-testid=upload-status]').textContent);",
      30_000,
    );
    await screenshot(host, "upload-rendering");
    await click(host, "Pause preview");
    expect(await status(host)).toBe("Ready");
    await host.run("document.querySelector('.upload-export').scrollIntoView({ block: 'end' });");
    await screenshot(host, "upload-ready");

    const input = decodeFile(source);
    for (const style of ["Classic Pitched down", "Time-stretch Pitch preserved"]) {
      await click(host, style);
      for (const format of ["WAV", "MP3"] as const) {
        const output = await exportAs(host, format);
        const ratio = output.duration / input.duration;
        // MP3 adds the encoder's delay and padding: a few frames of 1152 at most.
        const slack = format === "MP3" ? 0.01 : 0.002;
        expect(Math.abs(ratio - 1 / COVER_RATE)).toBeLessThan(slack);
        const pitch = dominantFrequency(output, 300, 500);
        const expected = style.startsWith("Classic") ? TONE_HZ * COVER_RATE : TONE_HZ;
        expect(Math.abs(pitch - expected) / expected).toBeLessThan(0.02);
        const peak = peakOf(output);
        expect(peak).toBeGreaterThan(0.5);
        // The encoder may ring a little past the ceiling; the WAV holds it to the last bit.
        expect(peak).toBeLessThanOrEqual(format === "WAV" ? CEILING + ONE_LSB : 1);
      }
    }
  }, 400_000);

  it("restores the draft after a restart", async () => {
    await host.close();
    host = await driver.launch();
    await seeText(host, "tone.wav", 30_000);
    await seeText(host, "0:20 · ");
    await host.waitFor(
      "return [...document.querySelectorAll('.segment.active')].some((b) => b.textContent.startsWith('Lo-Fi Cover'));",
    );
  });
});
