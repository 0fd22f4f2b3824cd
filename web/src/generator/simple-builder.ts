import { STEPS_PER_BAR } from "./music-time";
import type { BuildOptions, ChordBar, DrumHit, NoteEvent, Pattern } from "./pattern-types";
import { midiOf, NOTE_NAMES, noteName, SCALES } from "./pitch";
import { pick, type Random, seededRandom } from "./random";

interface MarkovState {
  upper: readonly [number, number, number];
  /** One-based degrees. */
  next: readonly number[];
}

/** Indexed by zero-based degree. */
const MARKOV: readonly MarkovState[] = [
  { upper: [4, 7, 11], next: [2, 3, 4, 5, 6, 7] },
  { upper: [3, 7, 10], next: [3, 5, 7] },
  { upper: [3, 7, 10], next: [4, 6] },
  { upper: [4, 7, 11], next: [2, 5] },
  { upper: [4, 7, 10], next: [1, 3, 6] },
  { upper: [3, 7, 10], next: [2, 4] },
  { upper: [3, 6, 10], next: [1, 3] },
];

const BARS = 8;

/** Fisher–Yates, drawing for the last position first. */
function shuffled(values: readonly number[], g: Random): number[] {
  const out = [...values];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(g() * (i + 1));
    [out[i], out[j]] = [out[j] as number, out[i] as number];
  }
  return out;
}

function markovChords(root: string, g: Random): ChordBar[] {
  const major = SCALES.major;
  let state = Math.floor(7 * g());
  const chords: ChordBar[] = [];
  for (let bar = 0; bar < BARS; bar++) {
    const { upper, next } = MARKOV[state] as MarkovState;
    const chordRoot = midiOf(`${root}3`) + (major[state] ?? 0);
    const notes = [chordRoot];
    for (const interval of shuffled(upper, g)) {
      let note = chordRoot + interval;
      while (note < (notes.at(-1) as number)) note += 12;
      notes.push(note);
    }
    chords.push({
      bar,
      notes: notes.map(noteName),
      root: noteName(chordRoot),
      duration: "1m",
      velocity: 0.4 + 0.1 * g(),
      arpeggiate: false,
    });
    state = pick(next, g) - 1;
  }
  return chords;
}

const SIMPLE_GROOVE: readonly DrumHit[] = [
  { step: 0, lane: "kick", duration: "8n", velocity: 0.85 },
  { step: 0, lane: "hat", duration: "16n", velocity: 0.5 },
  { step: 2, lane: "hat", duration: "16n", velocity: 0.5 },
  { step: 4, lane: "snare", duration: "8n", velocity: 0.7 },
  { step: 4, lane: "hat", duration: "16n", velocity: 0.5 },
  { step: 6, lane: "hat", duration: "16n", velocity: 0.5 },
  { step: 7, lane: "kick", duration: "8n", velocity: 0.85 },
];

/**
 * A major key, eight bars of Markov chords held as whole bars and a plain boom-bap groove; the
 * engine improvises the melody live, so the Pattern carries none (and no bass).
 */
export function buildSimplePattern(options: BuildOptions): Pattern {
  const g = seededRandom(options.seed);
  const root = NOTE_NAMES[Math.floor(12 * g())] as string;
  const chords = markovChords(root, g);
  const chordVoices: NoteEvent[] = chords.flatMap((chord) =>
    chord.notes.map((note) => ({
      step: chord.bar * STEPS_PER_BAR,
      note,
      duration: "1m" as const,
      velocity: chord.velocity,
    })),
  );
  return {
    seed: options.seed,
    genre: options.genre,
    simple: true,
    key: `${root} major`,
    scale: "major",
    bpm: options.bpm,
    swing: 1,
    drumKitId: options.drumKitId ?? "default",
    drumKitOffset: options.drumKitOffset ?? 0,
    keyToneOffset: 0,
    bassToneId: null,
    bassToneOffset: null,
    chords,
    chordVoices,
    melody: [],
    bass: [],
    drumGroove: SIMPLE_GROOVE.map((hit) => ({ ...hit })),
    sectionForm: ["A", "A"],
  };
}
