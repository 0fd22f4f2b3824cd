import { describe, expect, it } from "vitest";
import { DEFAULT_NAVIGATION, normalizeNavigation } from "../../src/app/model/navigation";

describe("navigation record", () => {
  it.each([null, undefined, 42, "radio", [], {}])("%j reads as the default record", (value) => {
    expect(normalizeNavigation(value)).toEqual(DEFAULT_NAVIGATION);
  });

  it("keeps accepted values and replaces every other field by its default", () => {
    const record = normalizeNavigation({
      mode: "gen",
      overlayView: "sleep",
      radioSubview: "packs",
      systemAudioSubview: "stations",
      uploadSubview: "effects",
      settingsSubview: "advanced",
      sleepInputMode: "end-time",
      pomodoroSubview: 3,
      genSubview: "saved",
      extra: "dropped",
    });
    expect(record).toEqual({
      mode: "gen",
      overlayView: "sleep",
      radioSubview: "packs",
      systemAudioSubview: "now-playing",
      uploadSubview: "effects",
      settingsSubview: "themes",
      sleepInputMode: "end-time",
      pomodoroSubview: "timer",
      genSubview: "saved",
    });
  });

  it.each([
    ["mixer", "effects"],
    ["scenes", "now-playing"],
    ["workbench", "now-playing"],
    ["packs", "packs"],
    ["bogus", "now-playing"],
  ])("generator subview %s becomes %s", (stored, expected) => {
    expect(normalizeNavigation({ genSubview: stored }).genSubview).toBe(expected);
  });

  it("accepts null and every overlay, nothing else", () => {
    for (const overlay of ["settings", "pomodoro", "ambient", "sleep", null]) {
      expect(normalizeNavigation({ overlayView: overlay }).overlayView).toBe(overlay);
    }
    expect(normalizeNavigation({ overlayView: "radio" }).overlayView).toBeNull();
    expect(normalizeNavigation({ mode: "tabs" }).mode).toBe("radio");
  });
});
