export const NOTE_NAMES = [
  "C",
  "C#",
  "D",
  "D#",
  "E",
  "F",
  "F#",
  "G",
  "G#",
  "A",
  "A#",
  "B",
] as const;

export type PitchName = (typeof NOTE_NAMES)[number];

export type ScaleName = "major" | "minor" | "dorian" | "mixolydian";

/** Semitones above the root. */
export const SCALES: Readonly<Record<ScaleName, readonly number[]>> = {
  major: [0, 2, 4, 5, 7, 9, 11],
  minor: [0, 2, 3, 5, 7, 8, 10],
  dorian: [0, 2, 3, 5, 7, 9, 10],
  mixolydian: [0, 2, 4, 5, 7, 9, 10],
};

export const isScaleName = (value: unknown): value is ScaleName =>
  typeof value === "string" && Object.hasOwn(SCALES, value);

const NAME = /^([A-G]#?)(-?\d)$/;

/** "C4" is 60; a name outside the sharps-only notation (including "E#" or "Db") counts as 60. */
export function midiOf(name: string): number {
  const match = NAME.exec(name);
  if (!match) return 60;
  const index = NOTE_NAMES.indexOf(match[1] as PitchName);
  if (index < 0) return 60;
  return index + (Number(match[2]) + 1) * 12;
}

export function noteName(midi: number): string {
  const pitchClass = ((midi % 12) + 12) % 12;
  return `${NOTE_NAMES[pitchClass]}${Math.floor(midi / 12) - 1}`;
}

export const pitchClass = (midi: number): number => ((midi % 12) + 12) % 12;

/** Moves a pitch by whole octaves into low..high (a range at least an octave wide). */
export function intoRange(midi: number, low: number, high: number): number {
  let x = midi;
  while (x < low) x += 12;
  while (x > high) x -= 12;
  return x;
}
