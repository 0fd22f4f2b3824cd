import { describe, expect, it } from "vitest";
import {
  endTimeFromClock,
  formatClock,
  formatCountdown,
  isValidClock,
  prefillEndTime,
  settleHour,
  settleMinute,
  sleepCountdownText,
} from "../../src/app/model/sleep";

const at = (h: number, m: number, s = 0) => new Date(2025, 2, 14, h, m, s, 0).getTime();

describe("countdown", () => {
  it.each([
    [0, "0:00"],
    [1, "0:01"],
    [999, "0:01"],
    [1000, "0:01"],
    [59_001, "1:00"],
    [15 * 60_000, "15:00"],
    [3_599_000, "59:59"],
    [3_599_001, "1:00:00"],
    [3_600_000, "1:00:00"],
    [90 * 60_000 + 5_000, "1:30:05"],
    [-5000, "0:00"],
  ])("%i ms → %s", (ms, text) => {
    expect(formatCountdown(ms)).toBe(text);
  });

  it("reads Fading during the fade", () => {
    const timer = { targetTime: 10_000, startedAt: 0, durationMinutes: 1, sourceMode: "radio" };
    expect(sleepCountdownText({ ...timer, phase: "scheduled" }, 5_500)).toBe("0:05");
    expect(sleepCountdownText({ ...timer, phase: "fading", fadeEndsAt: 10_000 }, 5_500)).toBe(
      "Fading",
    );
  });
});

describe("end time", () => {
  it.each([
    [at(9, 0), { hour: "09", minute: "30", pm: false }],
    [at(9, 1), { hour: "09", minute: "35", pm: false }],
    [at(9, 31), { hour: "10", minute: "05", pm: false }],
    [at(11, 56), { hour: "12", minute: "30", pm: true }],
    [at(23, 31), { hour: "12", minute: "05", pm: false }],
    [at(12, 26), { hour: "01", minute: "00", pm: true }],
  ])("prefills now + 30 min rounded up to 5 (%i)", (now, input) => {
    expect(prefillEndTime(now)).toEqual(input);
  });

  it.each([
    [{ hour: "09", minute: "30", pm: true }, at(20, 0), at(21, 30)],
    [{ hour: "12", minute: "00", pm: false }, at(20, 0), at(24, 0)],
    [{ hour: "12", minute: "15", pm: true }, at(9, 0), at(12, 15)],
    [{ hour: "08", minute: "00", pm: true }, at(20, 0), at(20, 0) + 86_400_000],
    [{ hour: "08", minute: "00", pm: true }, at(20, 0, 30), at(20, 0) + 86_400_000],
    [{ hour: "07", minute: "59", pm: true }, at(20, 0), at(19, 59) + 86_400_000],
  ])("%o at %i → %i", (input, now, target) => {
    expect(endTimeFromClock(input, now)).toBe(target);
  });

  it.each([
    ["", "01"],
    ["0", "01"],
    ["7", "07"],
    ["12", "12"],
    ["13", "12"],
    ["99", "12"],
  ])("hour %j settles to %s", (text, settled) => {
    expect(settleHour(text)).toBe(settled);
  });

  it.each([
    ["", "00"],
    ["0", "00"],
    ["5", "05"],
    ["59", "59"],
    ["60", "59"],
  ])("minute %j settles to %s", (text, settled) => {
    expect(settleMinute(text)).toBe(settled);
  });

  it("enables Set only for 1–12 and 0–59", () => {
    expect(isValidClock({ hour: "12", minute: "59", pm: false })).toBe(true);
    expect(isValidClock({ hour: "1", minute: "0", pm: true })).toBe(true);
    expect(isValidClock({ hour: "0", minute: "10", pm: false })).toBe(false);
    expect(isValidClock({ hour: "13", minute: "10", pm: false })).toBe(false);
    expect(isValidClock({ hour: "10", minute: "60", pm: false })).toBe(false);
    expect(isValidClock({ hour: "", minute: "10", pm: false })).toBe(false);
  });

  it("formats clock times with AM and PM", () => {
    expect(formatClock(at(0, 5))).toBe("12:05 AM");
    expect(formatClock(at(12, 0))).toBe("12:00 PM");
    expect(formatClock(at(21, 30))).toBe("9:30 PM");
  });
});
