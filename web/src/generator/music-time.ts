/** Durations in the audio library's notation; "16n" only on drum hits. */
export type Duration = "1m" | "2n" | "4n" | "8n" | "16n";

/** One step is an eighth note; a bar of 4/4 has eight. */
export const STEPS_PER_BAR = 8;

const STEPS: Readonly<Record<string, number>> = { "1m": 8, "2n": 4, "4n": 2, "8n": 1 };

/** Steps of a duration name; any other name counts as a half note. */
export function durationSteps(name: string): number {
  return STEPS[name] ?? 4;
}

export function durationName(steps: number): Duration {
  if (steps >= 8) return "1m";
  if (steps >= 4) return "2n";
  if (steps >= 2) return "4n";
  return "8n";
}

export const clamp = (value: number, low: number, high: number): number =>
  Math.min(high, Math.max(low, value));

export const lerp = (from: number, to: number, t: number): number => from + (to - from) * t;
