import type { GenreId } from "./pattern-types";

export type InstrumentId =
  "piano" | "guitar-acoustic" | "guitar-electric" | "xylophone" | "bass-electric";

export interface SampledInstrument {
  id: InstrumentId;
  /** Folder under the sample library base, with its trailing slash. */
  folder: string;
  attack: number;
  release: number;
  /** Sampled notes, sharps-only names. */
  notes: readonly string[];
  /** Appended to every file name ("C3_ff"). */
  fileSuffix: string;
}

/** Every octave of each letter from `from` to `to`: "A0-A6" is A0, A1, …, A6. */
function octaves(...ranges: string[]): string[] {
  const notes: string[] = [];
  for (const range of ranges) {
    const [from, to] = range.split("-") as [string, string];
    const name = from.slice(0, -1);
    for (let o = Number(from.slice(-1)); o <= Number(to.slice(-1)); o++) notes.push(`${name}${o}`);
  }
  return notes;
}

export const SAMPLED_INSTRUMENTS: Readonly<Record<InstrumentId, SampledInstrument>> = {
  piano: {
    id: "piano",
    folder: "piano/",
    attack: 0.02,
    release: 1,
    notes: octaves("A0-A6", "C1-C7", "D#1-D#5", "F#1-F#5"),
    fileSuffix: "",
  },
  "guitar-acoustic": {
    id: "guitar-acoustic",
    folder: "guitar-acoustic/",
    attack: 0.01,
    release: 1.2,
    notes: octaves("D1-D4", "A1-A3", "C2-C4", "E1-E3", "F#1-F#3", "G1-G3", "B1-B3"),
    fileSuffix: "",
  },
  "guitar-electric": {
    id: "guitar-electric",
    folder: "guitar-electric/",
    attack: 0.01,
    release: 1,
    notes: octaves("E2-E2", "F#2-F#5", "A2-A5", "C3-C5", "D#3-D#5"),
    fileSuffix: "",
  },
  xylophone: {
    id: "xylophone",
    folder: "xylophone/",
    attack: 0.005,
    release: 0.8,
    notes: octaves("C3-C7", "G3-G6"),
    fileSuffix: "_ff",
  },
  "bass-electric": {
    id: "bass-electric",
    folder: "bass-electric/",
    attack: 0.03,
    release: 1.4,
    notes: octaves("C#2-C#5", "E2-E5", "G2-G5", "A#2-A#5"),
    fileSuffix: "",
  },
};

/** A melody and chord instrument a genre offers. */
export interface KeyTone {
  id: string;
  instrument: InstrumentId;
  label: string;
}

const PIANO: KeyTone = { id: "piano", instrument: "piano", label: "Piano" };
const ELECTRIC: KeyTone = {
  id: "electric-guitar",
  instrument: "guitar-electric",
  label: "Electric Guitar",
};
const ACOUSTIC: KeyTone = {
  id: "acoustic-guitar",
  instrument: "guitar-acoustic",
  label: "Acoustic Guitar",
};
const XYLOPHONE: KeyTone = { id: "xylophone", instrument: "xylophone", label: "Xylophone" };

const KEY_TONES: Readonly<Record<GenreId, readonly KeyTone[]>> = {
  "lofi-hiphop": [PIANO, ELECTRIC],
  chillhop: [PIANO, ELECTRIC, ACOUSTIC],
  "jazz-cafe": [PIANO, ACOUSTIC],
  vaporwave: [PIANO, ELECTRIC, XYLOPHONE],
  "coffee-house": [PIANO, ACOUSTIC],
};

/** A genre outside the table uses the lofi-hiphop list. */
export function keyTonesOf(genre: string): readonly KeyTone[] {
  return KEY_TONES[genre as GenreId] ?? KEY_TONES["lofi-hiphop"];
}

export type BassToneId = "bass-electric" | "bass-sub" | "bass-warm" | "bass-upright";

export interface BassTone {
  id: BassToneId;
  label: string;
}

const BASS_LABELS: Readonly<Record<BassToneId, string>> = {
  "bass-electric": "Electric Bass",
  "bass-sub": "Sub Bass",
  "bass-warm": "Warm Bass",
  "bass-upright": "Upright Bass",
};

const BASS_TONES: Readonly<Record<GenreId, readonly BassToneId[]>> = {
  "lofi-hiphop": ["bass-electric", "bass-sub", "bass-warm"],
  chillhop: ["bass-warm", "bass-electric", "bass-sub"],
  "jazz-cafe": ["bass-upright", "bass-electric", "bass-warm"],
  vaporwave: ["bass-sub", "bass-electric", "bass-warm"],
  "coffee-house": ["bass-upright", "bass-warm", "bass-electric"],
};

export function bassTonesOf(genre: string): readonly BassTone[] {
  const ids = BASS_TONES[genre as GenreId] ?? BASS_TONES["lofi-hiphop"];
  return ids.map((id) => ({ id, label: BASS_LABELS[id] }));
}

/** What the engine plays with, as the view shows it and a saved seed remembers it. */
export interface InstrumentInfo {
  /** Label of the genre's first key tone. */
  palette: string;
  /** Key tone ids. */
  melody: string;
  chords: string;
  bass: string;
  /** Drum kit id. */
  drums: string;
}

/** A record with the five texts, or null. */
export function normalizeInstrumentInfo(value: unknown): InstrumentInfo | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  const keys = ["palette", "melody", "chords", "bass", "drums"] as const;
  if (!keys.every((key) => typeof v[key] === "string")) return null;
  return Object.fromEntries(keys.map((key) => [key, v[key]])) as unknown as InstrumentInfo;
}
