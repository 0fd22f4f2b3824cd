import { afterEach, describe, expect, it, vi } from "vitest";
import { createUpdates, progressText } from "../../src/app/controllers/updates";
import type { DownloadEvent, UpdateInfo, UpdateMode, Updater } from "../../src/host/updater";

const OFFER: UpdateInfo = { version: "0.6.0", notes: "Quieter crackle" };

function fakeUpdater(options: {
  mode?: UpdateMode;
  offers?: (UpdateInfo | null | Error)[];
  events?: DownloadEvent[];
  install?: Error;
}) {
  const offers = [...(options.offers ?? [])];
  const seen: { events: number[]; relaunched: boolean; checks: number } = {
    events: [],
    relaunched: false,
    checks: 0,
  };
  const updater: Updater = {
    mode: async () => options.mode ?? "self",
    check: async () => {
      seen.checks++;
      const next = offers.shift() ?? null;
      if (next instanceof Error) throw next;
      return next;
    },
    downloadAndInstall: async (onEvent) => {
      for (const event of options.events ?? []) onEvent(event);
      if (options.install) throw options.install;
    },
    relaunch: async () => {
      seen.relaunched = true;
    },
  };
  return { updater, seen };
}

afterEach(() => vi.restoreAllMocks());

describe("update checks", () => {
  it("never asks the updater when updates are off or come from the package manager", async () => {
    for (const mode of ["off", "package-manager"] as const) {
      const { updater, seen } = fakeUpdater({ mode, offers: [OFFER] });
      const updates = createUpdates(updater);
      await updates.open();
      await updates.check();
      expect(updates.mode.value).toBe(mode);
      expect(seen.checks).toBe(0);
      expect(updates.available.value).toBeNull();
    }
  });

  it("stores a found update, and says up to date when none is offered", async () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const { updater } = fakeUpdater({ offers: [OFFER, null] });
    const updates = createUpdates(updater);
    await updates.open();
    expect(updates.available.value).toEqual(OFFER);
    expect(updates.checkState.value).toBe("idle");
    expect(info).toHaveBeenCalledWith("[updater] update available: 0.6.0");
    await updates.check();
    expect(updates.available.value).toBeNull();
    expect(updates.checkState.value).toBe("current");
    expect(updates.checking.value).toBe(false);
  });

  it("shows a failure only when the user asked", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { updater } = fakeUpdater({
      offers: [new Error("offline"), new Error("HTTP 503"), new Error("")],
    });
    const updates = createUpdates(updater);
    await updates.open();
    expect(updates.error.value).toBeNull();
    expect(updates.checkState.value).toBe("idle");
    expect(warn).toHaveBeenCalledWith("[updater] check failed:", expect.any(Error));
    await updates.check();
    expect(updates.checkState.value).toBe("error");
    expect(updates.error.value).toBe("HTTP 503");
    await updates.check();
    expect(updates.error.value).toBe("Unable to complete the update right now.");
  });
});

describe("update install", () => {
  it("checks again, downloads with progress and relaunches", async () => {
    const { updater, seen } = fakeUpdater({
      offers: [OFFER, OFFER],
      events: [
        { event: "Started", data: { contentLength: null } },
        { event: "Progress", data: { chunkLength: 3000 } },
        { event: "Progress", data: { chunkLength: 2000 } },
        { event: "Finished" },
      ],
    });
    const updates = createUpdates(updater);
    await updates.open();
    await updates.install();
    expect(seen.checks).toBe(2);
    expect(updates.downloaded.value).toBe(5000);
    expect(updates.total.value).toBe(5000);
    expect(seen.relaunched).toBe(true);
    expect(updates.installing.value).toBe(false);
  });

  it("clears the offer when the second check finds none, and on a failure", async () => {
    const gone = fakeUpdater({ offers: [OFFER, null] });
    const updates = createUpdates(gone.updater);
    await updates.open();
    await updates.install();
    expect(updates.available.value).toBeNull();
    expect(updates.checkState.value).toBe("current");
    expect(gone.seen.relaunched).toBe(false);

    const broken = fakeUpdater({
      offers: [OFFER, OFFER],
      install: new Error("Signature mismatch"),
    });
    const failing = createUpdates(broken.updater);
    await failing.open();
    await failing.install();
    expect(failing.checkState.value).toBe("error");
    expect(failing.error.value).toBe("Signature mismatch");
    expect(failing.available.value).toBeNull();
    expect(broken.seen.relaunched).toBe(false);
  });

  it("words the progress by what is known", () => {
    const cases: [number, number | null, string][] = [
      [0, null, "Downloading update..."],
      [0, 4096, "Downloading update..."],
      [2048, null, "Downloading update... 2 KB"],
      [1024, 4096, "Downloading update... 25%"],
      [5000, 4096, "Downloading update... 100%"],
    ];
    for (const [downloaded, total, text] of cases)
      expect(progressText(downloaded, total)).toBe(text);
  });
});
