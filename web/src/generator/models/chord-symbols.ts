import type { ChordBar } from "../pattern-types";
import { midiOf, NOTE_NAMES, pitchClass } from "../pitch";

const LETTER = /^([A-G]#?)/;

/** "Am7", "Fmaj7", "G7", "C": the root's letter and sharp, and a quality from the chord's notes. */
export function chordSymbol(chord: Pick<ChordBar, "root" | "notes">): string {
  const root = midiOf(chord.root);
  const letter = NOTE_NAMES[pitchClass(root)];
  const intervals = new Set(chord.notes.map((note) => pitchClass(midiOf(note) - root)));
  if (intervals.has(3)) return `${letter}${intervals.has(10) ? "m7" : "m"}`;
  if (intervals.has(4)) {
    if (intervals.has(11)) return `${letter}maj7`;
    return `${letter}${intervals.has(10) ? "7" : ""}`;
  }
  return `${letter}`;
}

/** n symbols, bar b taking chord b modulo the number of chords. */
export function chordProgression(
  chords: readonly { root: string; notes: string[] }[],
  bars: number,
) {
  if (chords.length === 0) return [];
  return Array.from({ length: bars }, (_, b) => chordSymbol(chords[b % chords.length] as ChordBar));
}

/** The letter part of a symbol ("C#m7" → "C#"), or null for a text that is no chord. */
export const symbolRoot = (symbol: string): string | null => LETTER.exec(symbol)?.[1] ?? null;
