import type { SleepTimer } from "../../player/player-state";

export const QUICK_TIMERS_MINUTES = [15, 30, 45, 60, 90] as const;
export const SLEEP_SOURCE_MODE = "radio";

const two = (n: number) => String(n).padStart(2, "0");

/** Remaining time, seconds rounded up: "h:mm:ss" from one hour on, else "m:ss". */
export function formatCountdown(remainingMs: number): string {
  const total = Math.max(0, Math.ceil(remainingMs / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${minutes}:${two(seconds)}`;
}

/** The badge and sleep view text: "Fading" during the fade, else the countdown to the target. */
export function sleepCountdownText(timer: SleepTimer, now: number): string {
  return timer.phase === "fading" ? "Fading" : formatCountdown(timer.targetTime - now);
}

/** "9:05 PM": the clock form of the sleep view's times. */
export function formatClock(ms: number): string {
  const date = new Date(ms);
  const hours = date.getHours();
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  return `${hour12}:${two(date.getMinutes())} ${hours < 12 ? "AM" : "PM"}`;
}

export interface ClockInput {
  /** Two digits, "01" to "12". */
  hour: string;
  /** Two digits, "00" to "59". */
  minute: string;
  pm: boolean;
}

/** Now + 30 minutes, rounded up to the next multiple of five minutes (60 rolls to the next hour). */
export function prefillEndTime(now: number): ClockInput {
  const date = new Date(now + 30 * 60000);
  let hours = date.getHours();
  let minutes = Math.ceil(date.getMinutes() / 5) * 5;
  if (minutes === 60) {
    minutes = 0;
    hours = (hours + 1) % 24;
  }
  return {
    hour: two(hours % 12 === 0 ? 12 : hours % 12),
    minute: two(minutes),
    pm: hours >= 12,
  };
}

const digitsOnly = (text: string) => text.replace(/\D/g, "").slice(0, 2);

/** What a field keeps while typing: digits only, at most two. */
export const sanitizeClockField = digitsOnly;

/** The hour after leaving its field: "01" if empty or below 1, "12" above 12, else two digits. */
export function settleHour(text: string): string {
  const value = Number.parseInt(digitsOnly(text), 10);
  if (!Number.isFinite(value) || value < 1) return "01";
  if (value > 12) return "12";
  return two(value);
}

/** The minute after leaving its field: "00" if empty or below 1, "59" above 59, else two digits. */
export function settleMinute(text: string): string {
  const value = Number.parseInt(digitsOnly(text), 10);
  if (!Number.isFinite(value) || value < 1) return "00";
  if (value > 59) return "59";
  return two(value);
}

/** True while the hour is 1 to 12 and the minute 0 to 59. */
export function isValidClock(input: ClockInput): boolean {
  const hour = Number.parseInt(input.hour, 10);
  const minute = Number.parseInt(input.minute, 10);
  return (
    /^\d{1,2}$/.test(input.hour) &&
    /^\d{1,2}$/.test(input.minute) &&
    hour >= 1 &&
    hour <= 12 &&
    minute >= 0 &&
    minute <= 59
  );
}

/** Today at that clock time, or tomorrow when that is not later than now (12 AM is 0 h). */
export function endTimeFromClock(input: ClockInput, now: number): number {
  const hour12 = Number.parseInt(input.hour, 10) % 12;
  const hours = hour12 + (input.pm ? 12 : 0);
  const date = new Date(now);
  date.setHours(hours, Number.parseInt(input.minute, 10), 0, 0);
  if (date.getTime() <= now) date.setDate(date.getDate() + 1);
  return date.getTime();
}
