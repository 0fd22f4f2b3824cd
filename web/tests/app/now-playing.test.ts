import { describe, expect, it } from "vitest";
import {
  advanceDisplayed,
  clockText,
  seekAtFraction,
  seekBackTarget,
  seekForwardTarget,
  shownSession,
  syncDisplayed,
  trackLines,
} from "../../src/app/model/now-playing";
import type { MediaSession } from "../../src/player/player-state";

const session = (fields: Partial<MediaSession> = {}): MediaSession => ({
  title: "Song",
  artist: "Band",
  album: null,
  artwork: null,
  duration: 200,
  position: 50,
  playing: true,
  appName: null,
  lastUpdatedAt: 1,
  ...fields,
});

describe("the now-playing display", () => {
  it.each<[Partial<MediaSession>, boolean]>([
    [{}, true],
    [{ title: null }, true],
    [{ artist: null }, true],
    [{ title: "", artist: null }, false],
  ])("a session %o is shown: %s", (fields, shown) => {
    expect(shownSession(session(fields)) !== null).toBe(shown);
  });

  it("names an untitled track and says which application plays it", () => {
    expect(trackLines(session({ title: "", album: "LP", appName: "mpv" }))).toEqual({
      title: "Unknown Track",
      artist: "Band",
      album: "LP",
      via: "via mpv",
    });
    expect(trackLines(session({ artist: null }))).toMatchObject({ artist: null, via: null });
  });

  it.each<[number, string]>([
    [0, "0:00"],
    [9.99, "0:09"],
    [61, "1:01"],
    [3600, "60:00"],
    [Number.NaN, "0:00"],
  ])("%s seconds read %s", (seconds, text) => {
    expect(clockText(seconds)).toBe(text);
  });

  it.each<[string, number, Partial<MediaSession>, number]>([
    ["keeps its own count near the report", 51.5, {}, 51.5],
    ["takes a report more than 3 s away", 54, {}, 50],
    ["takes the report while paused", 51, { playing: false }, 50],
    ["takes a report never updated", 51, { lastUpdatedAt: 0 }, 50],
  ])("displayed position %s", (_name, displayed, fields, expected) => {
    expect(syncDisplayed(displayed, session(fields))).toBe(expected);
  });

  it.each<[number, number, number]>([
    [10, 200, 10.25],
    [199.9, 200, 200],
    [10, 0, 10],
  ])("a display step from %s with duration %s gives %s", (from, duration, to) => {
    expect(advanceDisplayed(from, duration)).toBe(to);
  });

  it("seeks within the track", () => {
    expect(seekBackTarget(4)).toBe(0);
    expect(seekBackTarget(30)).toBe(20);
    expect(seekForwardTarget(195, 200)).toBe(200);
    expect(seekForwardTarget(30, 200)).toBe(40);
    expect(seekAtFraction(0.25, 200)).toBe(50);
    expect(seekAtFraction(1.4, 200)).toBe(200);
    expect(seekAtFraction(-0.1, 200)).toBe(0);
  });
});
