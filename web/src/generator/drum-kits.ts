import type { GenreId } from "./pattern-types";
import { seededRandom, wrapIndex } from "./random";

export interface DrumKit {
  id: string;
  label: string;
}

/** The sixteen kits; each names one kick, snare and hi-hat file of the drum library. */
export const DRUM_KITS: readonly DrumKit[] = [
  { id: "vinyl-classic", label: "Vinyl Classic" },
  { id: "og-boom-bap", label: "OG Boom Bap" },
  { id: "dusty-crate", label: "Dusty Crate" },
  { id: "soft-touch", label: "Soft Touch" },
  { id: "night-light", label: "Night Light" },
  { id: "lofi-girl", label: "Lofi Girl" },
  { id: "crunchy-tape", label: "Crunchy Tape" },
  { id: "heavy-muddy", label: "Heavy Muddy" },
  { id: "duty-vinyl", label: "Duty Vinyl" },
  { id: "beat-tape", label: "Beat Tape" },
  { id: "offbeat-swing", label: "Offbeat Swing" },
  { id: "8bit-crunch", label: "8-Bit Crunch" },
  { id: "smooth-iconic", label: "Smooth Iconic" },
  { id: "thump-bottles", label: "Thump & Bottles" },
  { id: "soft-slide", label: "Soft Slide" },
  { id: "pick-me-up", label: "Pick Me Up" },
];

export const isDrumKitId = (id: unknown): id is string =>
  typeof id === "string" && DRUM_KITS.some((kit) => kit.id === id);

interface GenreKits {
  kits: readonly string[];
  defaultKit: string;
}

const GENRE_KITS: Readonly<Record<GenreId, GenreKits>> = {
  "lofi-hiphop": {
    kits: [
      "og-boom-bap",
      "vinyl-classic",
      "dusty-crate",
      "crunchy-tape",
      "heavy-muddy",
      "beat-tape",
      "thump-bottles",
      "smooth-iconic",
    ],
    defaultKit: "og-boom-bap",
  },
  chillhop: {
    kits: [
      "soft-touch",
      "lofi-girl",
      "vinyl-classic",
      "og-boom-bap",
      "offbeat-swing",
      "night-light",
      "soft-slide",
      "smooth-iconic",
    ],
    defaultKit: "vinyl-classic",
  },
  "jazz-cafe": {
    kits: [
      "soft-touch",
      "night-light",
      "offbeat-swing",
      "vinyl-classic",
      "lofi-girl",
      "dusty-crate",
      "smooth-iconic",
      "thump-bottles",
    ],
    defaultKit: "soft-touch",
  },
  vaporwave: {
    kits: [
      "duty-vinyl",
      "heavy-muddy",
      "8bit-crunch",
      "dusty-crate",
      "crunchy-tape",
      "vinyl-classic",
      "soft-slide",
      "pick-me-up",
    ],
    defaultKit: "heavy-muddy",
  },
  "coffee-house": {
    kits: [
      "soft-touch",
      "lofi-girl",
      "night-light",
      "vinyl-classic",
      "offbeat-swing",
      "og-boom-bap",
      "pick-me-up",
      "smooth-iconic",
    ],
    defaultKit: "night-light",
  },
};

const kitsOf = (genre: string): GenreKits =>
  GENRE_KITS[genre as GenreId] ?? GENRE_KITS["lofi-hiphop"];

/** The genre's kits in order; a genre outside the table uses lofi-hiphop's. */
export const genreKits = (genre: string): readonly string[] => kitsOf(genre).kits;

export const defaultKitOf = (genre: string): string => kitsOf(genre).defaultKit;

/** Index in the genre's kit list of the kit the seed picks with an offset (any integer). */
export function kitIndexForSeed(seed: number, genre: string, offset: number): number {
  const kits = genreKits(genre);
  const g = seededRandom((seed ^ 2654435769) >>> 0);
  return wrapIndex(Math.floor(g() * kits.length) + Math.trunc(offset), kits.length);
}

export function kitForSeed(seed: number, genre: string, offset: number): string {
  return genreKits(genre)[kitIndexForSeed(seed, genre, offset)] as string;
}
