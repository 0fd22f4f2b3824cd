import type { DrumHit, DrumLane, NoteEvent, Pattern } from "../pattern-types";

/** Sequences move in sixteenth-note slots; Pattern steps are eighth notes. */
export const SLOTS_PER_BAR = 16;

/** Transport start lies this far ahead, so the first slot is not late. */
export const START_DELAY = 0.05;

export const sixteenthSeconds = (bpm: number): number => 60 / bpm / 4;

/** The longest humanisation delay: 80 ms at 75 BPM, scaled with the beat. */
export const humanizeMax = (bpm: number): number => 0.08 * (75 / bpm);

/** One fresh delay per slot that plays, shared by all its notes. */
export const humanizeDelay = (bpm: number, random: () => number): number =>
  random() * humanizeMax(bpm);

/** A simple Pattern keeps its swing; a full one at most 0.5. */
export const transportSwing = (pattern: Pick<Pattern, "simple" | "swing">): number =>
  pattern.simple ? pattern.swing : Math.min(pattern.swing, 0.5);

/** Loop lengths in bars of each track for a Pattern. */
export function loopBars(simple: boolean): { melody: number; chords: number; bass: number } {
  return { melody: 4, chords: simple ? 8 : 4, bass: 4 };
}

/**
 * Note events by slot over `bars` bars: an event lands on slot 2 · (step mod 8·bars), so a song
 * form's repeated copies of an event share a slot and all of them play.
 */
export function noteSlots(events: readonly NoteEvent[], bars: number): Map<number, NoteEvent[]> {
  const steps = 8 * bars;
  const slots = new Map<number, NoteEvent[]>();
  for (const event of events) {
    const slot = 2 * (((event.step % steps) + steps) % steps);
    const list = slots.get(slot);
    if (list) list.push(event);
    else slots.set(slot, [event]);
  }
  return slots;
}

/** Drum hits by slot over `bars` bars; a hit outside the loop is dropped, not wrapped. */
export function drumSlots(hits: readonly DrumHit[], bars: number): Map<number, DrumHit[]> {
  const count = SLOTS_PER_BAR * bars;
  const slots = new Map<number, DrumHit[]>();
  for (const hit of hits) {
    const slot = 2 * hit.step;
    if (slot < 0 || slot >= count) continue;
    const list = slots.get(slot);
    if (list) list.push(hit);
    else slots.set(slot, [hit]);
  }
  return slots;
}

/** Chance that a hit on an enabled lane sounds. */
export const hitChance = (lane: DrumLane): number => (lane === "kick" ? 0.9 : 0.8);

/** The kit sampler's note of each lane. */
export const LANE_NOTES: Readonly<Record<DrumLane, string>> = {
  kick: "C1",
  snare: "D1",
  hat: "F#1",
};

/** Sidechain gain points for a kick at t: duck to half in 25 ms, back by 200 ms. */
export function duckPoints(t: number): { time: number; value: number }[] {
  return [
    { time: t, value: 1 },
    { time: t + 0.025, value: 0.5 },
    { time: t + 0.2, value: 1 },
  ];
}

export interface LaneSwitches {
  kick: boolean;
  snare: boolean;
  hat: boolean;
}

/** The every-4-bars lane draw (from bar 4). */
export const laneVariation = (random: () => number): LaneSwitches => ({
  kick: random() >= 0.15,
  snare: random() >= 0.2,
  hat: random() >= 0.25,
});

/** The every-8-bars melody draw (from bar 8). */
export function melodyVariation(random: () => number): { on: boolean; density: number } {
  const on = random() >= 0.25;
  return { on, density: 0.2 + 0.3 * random() };
}

export const DEFAULT_MELODY_DENSITY = 0.33;

/** The first whole-bar dropping hits from `group` bars in, every `group` bars. */
export const variationStart = (group: number): string => `${group}m`;
