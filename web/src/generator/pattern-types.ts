import type { Duration } from "./music-time";
import type { ScaleName } from "./pitch";

export const GENRE_IDS = [
  "lofi-hiphop",
  "chillhop",
  "jazz-cafe",
  "vaporwave",
  "coffee-house",
] as const;

export type GenreId = (typeof GENRE_IDS)[number];

export const isGenreId = (value: unknown): value is GenreId =>
  typeof value === "string" && (GENRE_IDS as readonly string[]).includes(value);

export interface ChordBar {
  bar: number;
  /** Note names, ascending. */
  notes: string[];
  root: string;
  duration: "1m";
  velocity: number;
  arpeggiate: false;
}

export interface NoteEvent {
  /** Eighth-note step from the start of the material. */
  step: number;
  note: string;
  duration: Duration;
  velocity: number;
}

export type DrumLane = "kick" | "snare" | "hat";

export interface DrumHit {
  step: number;
  lane: DrumLane;
  duration: Duration;
  velocity: number;
  /** Seconds added to the hit's time, may be negative; absent means 0. */
  microOffset?: number;
}

export type SectionName = "intro" | "A" | "B" | "outro";

export interface Pattern {
  seed: number;
  genre: GenreId;
  simple: boolean;
  /** Root, a blank and the scale name: "A minor". */
  key: string;
  scale: ScaleName;
  bpm: number;
  swing: number;
  drumKitId: string;
  drumKitOffset: number;
  keyToneOffset: number;
  /** Null in a simple Pattern: it has no bass. */
  bassToneId: string | null;
  bassToneOffset: number | null;
  chords: ChordBar[];
  chordVoices: NoteEvent[];
  melody: NoteEvent[];
  bass: NoteEvent[];
  /** One bar, steps 0..7. */
  drumGroove: DrumHit[];
  sectionForm: SectionName[];
}

/** The choices a build may be pinned to; each left out is drawn from the seed. */
export interface GenerationOptions {
  drumKitOffset?: number;
  drumKitId?: string;
  keyToneOffset?: number;
  bassToneOffset?: number;
  chordIndex?: number;
  melodyIndex?: number;
  drumGrooveIndex?: number;
  bassPatternIndex?: number;
}

export interface BuildOptions extends GenerationOptions {
  /** The application uses 0..99999. */
  seed: number;
  genre: GenreId;
  bpm: number;
  simple?: boolean;
}
