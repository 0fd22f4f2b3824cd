import { GENRE_PROFILES, genreKey } from "./genres";
import { clamp, durationSteps, STEPS_PER_BAR } from "./music-time";
import type { ChordBar, NoteEvent } from "./pattern-types";
import { intoRange, midiOf, NOTE_NAMES, noteName, pitchClass } from "./pitch";
import { pick, type Random } from "./random";

const mean = (values: readonly number[]): number =>
  values.reduce((a, b) => a + b, 0) / Math.max(1, values.length);

/** Chord roots sit in octave 2, where the bass plays them. */
const rootName = (midi: number): string => `${NOTE_NAMES[pitchClass(midi)]}2`;

const degreeStep = (scale: readonly number[], degree: number): number =>
  scale[((degree % 7) + 7) % 7] ?? 0;

function chordBar(bar: number, notes: number[], root: number, velocity: number): ChordBar {
  return {
    bar,
    notes: notes.map(noteName),
    root: rootName(root),
    duration: "1m",
    velocity,
    arpeggiate: false,
  };
}

/**
 * A bank progression voiced with sevenths (and some ninths) around a moving centre, so each bar
 * is voiced near the last one.
 */
export function curatedVoicing(
  degrees: readonly number[],
  root: string,
  scale: readonly number[],
  h: Random,
): ChordBar[] {
  const base = midiOf(`${root}3`);
  let centre = base - 6;
  return degrees.map((d, bar) => {
    const add9 = (d === 0 || d === 3) && h() < 0.4;
    const rootless = h() < 0.25;
    const low = base - 12;
    const u = low + degreeStep(scale, d);
    const place = (x: number) => intoRange(x, centre - 8, centre + 8);
    const notes = [place(low + degreeStep(scale, d + 2)), place(low + degreeStep(scale, d + 6))];
    if (add9) notes.push(place(low + degreeStep(scale, d + 1) + 12));
    notes.push(rootless ? u - 12 : u);
    notes.sort((a, b) => a - b);
    centre = mean(notes);
    return chordBar(bar, notes, u, 0.38 + 0.08 * h());
  });
}

/** A four-bar chain along the genre's preferred motions, voiced around a moving centre. */
export function proceduralChords(
  genre: string,
  root: string,
  scale: readonly number[],
  h: Random,
  bars = 4,
): ChordBar[] {
  const { motions } = GENRE_PROFILES[genreKey(genre)];
  const degrees = [0];
  for (let bar = 1; bar < bars; bar++) {
    const previous = degrees[bar - 1];
    const from = motions.filter(([start]) => start === previous);
    const motion = from.length > 0 && h() < 0.75 ? pick(from, h) : pick(motions, h);
    degrees.push(motion[1]);
  }
  const base = midiOf(`${root}3`);
  let centre = base - 6;
  return degrees.map((d, bar) => {
    const low = base - 12;
    const place = (x: number) => intoRange(x, centre - 6, centre + 6);
    const notes = [
      low + degreeStep(scale, d),
      place(low + degreeStep(scale, d + 2)),
      place(low + degreeStep(scale, d + 6)),
    ];
    if (h() < 0.5) {
      const extension = low + degreeStep(scale, d + (h() < 0.5 ? 1 : 5)) + 12;
      notes.push(intoRange(extension, centre + 7 - 10, centre + 7 + 10));
    }
    const voiced = [...new Set(notes)].sort((a, b) => a - b);
    centre = mean(voiced);
    return chordBar(bar, voiced, low + degreeStep(scale, d), 0.36 + 0.1 * h());
  });
}

const pitchClasses = (chord: ChordBar): Set<number> =>
  new Set(chord.notes.map((n) => pitchClass(midiOf(n))));

export interface ChordEnergy {
  /** One value per bar, 0..1. */
  bars: number[];
  average: number;
}

/** How much each bar brings that the bar before lacked; the first bar leans towards the middle. */
export function chordEnergy(chords: readonly ChordBar[]): ChordEnergy {
  const sets = chords.map(pitchClasses);
  const bars = sets.map((set, b) => {
    const before = sets[(b - 1 + sets.length) % sets.length] ?? new Set<number>();
    const fresh = [...set].filter((pc) => !before.has(pc)).length;
    return clamp(fresh / 3, 0, 1);
  });
  if (bars.length > 0) bars[0] = 0.4 + 0.3 * (bars[0] ?? 0);
  return { bars, average: mean(bars) };
}

/** The chord sounding at a step of the material, the chords looping. */
export function chordAtStep(chords: readonly ChordBar[], step: number): ChordBar | undefined {
  const sorted = [...chords].sort((a, b) => a.bar - b.bar);
  const first = sorted[0];
  if (!first) return undefined;
  const end = Math.max(...sorted.map((c) => c.bar * STEPS_PER_BAR + durationSteps(c.duration)));
  const loop = Math.max(STEPS_PER_BAR, STEPS_PER_BAR * Math.ceil(end / STEPS_PER_BAR));
  const at = ((step % loop) + loop) % loop;
  const start = (c: ChordBar) => c.bar * STEPS_PER_BAR;
  const containing = sorted.find(
    (c) => at >= start(c) && at < start(c) + durationSteps(c.duration),
  );
  if (containing) return containing;
  return sorted.filter((c) => start(c) <= at).at(-1) ?? first;
}

export interface StrumShape {
  /** Chance that a later note of a chord sounds one step late. */
  lateChance: number;
  velocityBase: number;
}

export const STRUM: StrumShape = { lateChance: 0.35, velocityBase: 0.3 };

/** Every chord note held for a bar, the later ones sometimes a step behind the first. */
export function strummedVoices(
  chords: readonly ChordBar[],
  h: Random,
  shape: StrumShape = STRUM,
): NoteEvent[] {
  const events: NoteEvent[] = [];
  for (const chord of chords) {
    const start = chord.bar * STEPS_PER_BAR;
    chord.notes.forEach((note, i) => {
      const step = i > 0 && h() < shape.lateChance ? start + 1 : start;
      events.push({ step, note, duration: "1m", velocity: shape.velocityBase + 0.1 * h() });
    });
  }
  return events;
}
