import { describe, expect, it } from "vitest";
import {
  allTemplates,
  clampCustomField,
  DEFAULT_POMODORO_SETTINGS,
  formatPomodoroDuration,
  normalizePomodoroSettings,
} from "../../src/pomodoro-controller/templates";

describe("focus timer settings and templates", () => {
  it.each([
    [25 * 60_000, "25:00"],
    [90 * 60_000, "90:00"],
    [59_999, "0:59"],
    [-5_000, "0:00"],
  ])("formats %i ms as %s", (ms, text) => {
    expect(formatPomodoroDuration(ms)).toBe(text);
  });

  it.each([
    ["customFocusMinutes", 0, 1],
    ["customFocusMinutes", 500, 120],
    ["customShortBreakMinutes", "31", 30],
    ["customLongBreakMinutes", "abc", 1],
    ["customSessions", "", 1],
    ["customSessions", 11, 10],
  ] as const)("stores %s given %j as %i", (field, input, stored) => {
    expect(clampCustomField(field, input)).toBe(stored);
  });

  it("reads missing or mistyped settings as their defaults", () => {
    expect(normalizePomodoroSettings(null)).toEqual(DEFAULT_POMODORO_SETTINGS);
    expect(
      normalizePomodoroSettings({ soundEnabled: "yes", customSessions: 40, notifyEnabled: true }),
    ).toEqual({ ...DEFAULT_POMODORO_SETTINGS, customSessions: 10, notifyEnabled: true });
  });

  it("lists the custom template, built from the settings, first", () => {
    const list = allTemplates({ ...DEFAULT_POMODORO_SETTINGS, customFocusMinutes: 1 });
    expect(list.map((t) => t.id)).toEqual([
      "custom",
      "standard",
      "deep-work",
      "extended-focus",
      "flow-state",
      "short-sprint",
    ]);
    expect(list[0]).toMatchObject({ name: "Custom", focusMinutes: 1, sessions: 4 });
  });
});
