import { chordAtStep } from "./chords";
import { GENRE_PROFILES, genreKey } from "./genres";
import { type Duration, lerp, STEPS_PER_BAR } from "./music-time";
import type { ChordBar, NoteEvent } from "./pattern-types";
import { midiOf, NOTE_NAMES, noteName, type PitchName, pitchClass } from "./pitch";
import { pick, type Random } from "./random";

/** The scale from the root through octaves 4 and 5: fourteen pitches. */
function melodyPool(root: string, scale: readonly number[]): number[] {
  const rootIndex = Math.max(0, NOTE_NAMES.indexOf(root as PitchName));
  const pool: number[] = [];
  for (const octave of [4, 5])
    for (const step of scale) pool.push((octave + 1) * 12 + rootIndex + step);
  return pool;
}

const chordClasses = (chord: ChordBar | undefined): Set<number> =>
  new Set((chord?.notes ?? []).map((n) => pitchClass(midiOf(n))));

/** Stable: ties keep their order. */
const byDistanceTo = (last: number) => (a: number, b: number) =>
  Math.abs(a - last) - Math.abs(b - last);

/** One of the (up to) three candidates nearest to the last pitch. */
const nearby = (sorted: readonly number[], h: Random): number =>
  sorted[Math.floor(h() * Math.min(3, sorted.length))] as number;

/** A few notes per bar near the last one, mostly chord tones; busier over livelier chords. */
export function proceduralMelody(
  chords: readonly ChordBar[],
  energy: readonly number[],
  genre: string,
  root: string,
  scale: readonly number[],
  h: Random,
  bars = 4,
): NoteEvent[] {
  const pool = melodyPool(root, scale);
  let last = pool[7] as number;
  const [low, high] = GENRE_PROFILES[genreKey(genre)].density;
  const density = lerp(low, high, h());
  const events: NoteEvent[] = [];
  for (let b = 0; b < bars; b++) {
    const chord = chords[b % Math.max(1, chords.length)];
    const e = energy[b] ?? 0.5;
    const count = Math.max(0, Math.round(lerp(0.5, 3.5, density) * (0.6 + 0.8 * e)));
    if (count === 0) continue;
    const free = [1, 2, 3, 4, 5, 6, 7];
    const positions: number[] = [];
    while (positions.length < count && free.length > 0) {
      positions.push(free.splice(Math.floor(h() * free.length), 1)[0] as number);
    }
    positions.sort((a, b2) => a - b2);
    const inChord = chordClasses(chord);
    for (const position of positions) {
      // The whole pool is sorted in place: later choices start from its new order.
      const candidates = h() < 0.7 ? pool.filter((p) => inChord.has(pitchClass(p))) : pool;
      if (candidates.length === 0) continue;
      candidates.sort(byDistanceTo(last));
      const pitch = nearby(candidates, h);
      last = pitch;
      const duration: Duration = h() < 0.4 ? "4n" : "2n";
      events.push({
        step: b * STEPS_PER_BAR + position,
        note: noteName(pitch),
        duration,
        velocity: 0.38 + 0.22 * h() + 0.08 * e,
      });
    }
  }
  return events;
}

/** Onset steps within four bars. */
export const MELODY_RHYTHMS: readonly (readonly number[])[] = [
  [0, 12, 24],
  [0, 16],
  [4, 12, 20, 28],
  [0, 8, 20],
  [2, 14, 24],
  [0, 10, 16, 26],
  [0, 20],
  [4, 16, 28],
];

/** A sparse melody on a fixed rhythm that walks by small intervals and avoids tritone leaps. */
export function intervalWalkMelody(
  chords: readonly ChordBar[],
  root: string,
  scale: readonly number[],
  h: Random,
  template?: number,
): NoteEvent[] {
  const onsets =
    template === undefined
      ? pick(MELODY_RHYTHMS, h)
      : (MELODY_RHYTHMS[((Math.trunc(template) % 8) + 8) % 8] as readonly number[]);
  const pool = melodyPool(root, scale);
  const rootIndex = Math.max(0, NOTE_NAMES.indexOf(root as PitchName));
  const scaleClasses = new Set(scale.map((s) => (rootIndex + s) % 12));
  let last = pool[7] as number;
  const events: NoteEvent[] = [];
  onsets.forEach((t, u) => {
    const barStart = t % STEPS_PER_BAR === 0;
    const target = barStart || h() > 0.3 ? chordClasses(chordAtStep(chords, t)) : scaleClasses;
    const inTarget = pool.filter((p) => target.has(pitchClass(p)));
    if (inTarget.length === 0) return;
    const calm = inTarget.filter((p) => Math.abs(p - last) % 12 !== 6);
    const candidates = (calm.length > 0 ? calm : inTarget).sort(byDistanceTo(last));
    const pitch = nearby(candidates, h);
    const gap = (onsets[u + 1] ?? t + 16) - t;
    let duration: Duration = "2n";
    if (gap < 6) duration = h() < 0.6 ? "4n" : "8n";
    else if (gap < 12) duration = h() < 0.7 ? "2n" : "4n";
    let velocity = 0.45 + 0.18 * h();
    if (pitch - last > 2) velocity += 0.1;
    events.push({ step: t, note: noteName(pitch), duration, velocity: Math.min(0.95, velocity) });
    last = pitch;
  });
  return events;
}
