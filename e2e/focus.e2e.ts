import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { NotificationServer } from "./harness/notifications";
import { recordMonitor, toneAmplitude } from "./harness/sound-server";
import { click, fill, screenshot, seeText } from "./harness/ui";
import { Driver, type HostSession } from "./harness/webdriver";

// The break chime's two notes, and the focus chime's one.
const BREAK_NOTES = [587.3, 392];
const FOCUS_NOTE = 1046.5;
const HEARD = 0.005;

/** Clicks a bottom tab of the focus view (the header has a "Settings" button of its own). */
const tab = (host: HostSession, label: string) =>
  host.waitFor<boolean>(
    `const b = [...document.querySelectorAll('.focus-overlay .bottom-tabs button')].find((t) => t.textContent.trim() === ${JSON.stringify(label)});
     if (!b) return false; b.click(); return true;`,
  );

const storedPhase = (host: HostSession) =>
  host.run<string | null>(
    "const s = JSON.parse(localStorage.getItem('hushwave:pomodoroState') ?? 'null'); return s && s.phase;",
  );

describe("focus timer", () => {
  let notifications: NotificationServer;
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    notifications = await NotificationServer.start();
    driver = await Driver.start({ dataHome: mkdtempSync(join(tmpdir(), "hushwave-e2e-focus-")) });
    host = await driver.launch();
    await host.waitFor("return document.querySelector('.main-window .header');");
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
    await notifications?.stop();
  });

  it("ends a one-minute focus phase with the break chime and a notification", async () => {
    await click(host, "Focus");
    await seeText(host, "Short Sprint");
    await screenshot(host, "focus-templates");

    // One minute is the shortest focus the custom template takes: set like a user would.
    await tab(host, "Settings");
    await fill(host, "Focus", "1");
    await click(host, "Notification");
    await host.waitFor(
      "const s = JSON.parse(localStorage.getItem('hushwave:pomodoroSettings')); return s && s.customFocusMinutes === 1 && s.notifyEnabled;",
    );
    await screenshot(host, "focus-settings");
    await tab(host, "Timer");
    await click(host, "Custom");
    await seeText(host, "1 of 4");
    expect(await storedPhase(host)).toBe("focus");
    await screenshot(host, "focus-running");

    // Listen in short takes until the phase has changed and a take carried the break chime.
    let breakHeard = 0;
    let focusHeard = 0;
    const deadline = Date.now() + 90_000;
    while (Date.now() < deadline) {
      const take = await recordMonitor("fake_speakers", 1);
      const phase = await storedPhase(host);
      const level = Math.max(...BREAK_NOTES.map((f) => toneAmplitude(take, f)));
      if (phase === "short-break") {
        breakHeard = Math.max(breakHeard, level);
        focusHeard = Math.max(focusHeard, toneAmplitude(take, FOCUS_NOTE));
        if (breakHeard > HEARD) break;
      }
    }
    expect(await storedPhase(host)).toBe("short-break");
    expect(breakHeard, "the break chime on the output").toBeGreaterThan(HEARD);
    expect(focusHeard).toBeLessThan(breakHeard);

    const note = await notifications.waitFor((n) => n.summary === "Break ready");
    expect(note.body).toBe("Your focus session ended.");
    await seeText(host, "Paused");
    await screenshot(host, "focus-break-ready");
    await click(host, "Cancel");
    await seeText(host, "Short Sprint");
    expect(await storedPhase(host)).toBeNull();
  }, 150_000);
});
