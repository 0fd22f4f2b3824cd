import type { GenreId } from "./pattern-types";
import type { PitchName, ScaleName } from "./pitch";

export type BassFamily = "pedal" | "root-fifth" | "octave" | "walking" | "syncopated";

/** A preferred chord motion between zero-based scale degrees. */
export type Motion = readonly [from: number, to: number];

export interface GenreProfile {
  roots: readonly PitchName[];
  scales: readonly ScaleName[];
  /** Indexed 0..3 by the bass pattern index. */
  bassFamilies: readonly [BassFamily, BassFamily, BassFamily, BassFamily];
  motions: readonly Motion[];
  density: readonly [low: number, high: number];
  swingBias: number;
  ghostSnareChance: number;
  kickPositions: readonly number[];
  snarePositions: readonly number[];
}

/** Seconds of timing spread, and velocity accents. */
export interface Humanisation {
  kickJitter: number;
  kickAccent: number;
  snareDrag: number;
  snareJitter: number;
  snareAccent: number;
  hatOnJitter: number;
  hatOffJitter: number;
  hatSwingBias: number;
  ghostSnareChance: number;
}

const m = (pairs: string): Motion[] =>
  pairs.split(" ").map((pair) => [Number(pair[0]), Number(pair[1])] as const);

export const GENRE_PROFILES: Readonly<Record<GenreId, GenreProfile>> = {
  "lofi-hiphop": {
    roots: ["A", "D", "E", "G"],
    scales: ["minor", "dorian"],
    bassFamilies: ["pedal", "pedal", "root-fifth", "octave"],
    motions: m("03 05 30 53 06 35"),
    density: [0.2, 0.45],
    swingBias: 0.6,
    ghostSnareChance: 0.15,
    kickPositions: [0, 5],
    snarePositions: [2, 6],
  },
  chillhop: {
    roots: ["D", "F", "G", "A", "C"],
    scales: ["minor", "dorian"],
    bassFamilies: ["root-fifth", "pedal", "octave", "syncopated"],
    motions: m("03 05 01 35 14 50"),
    density: [0.25, 0.5],
    swingBias: 0.5,
    ghostSnareChance: 0.2,
    kickPositions: [0, 5],
    snarePositions: [2, 6],
  },
  "jazz-cafe": {
    roots: ["C", "F", "G", "D"],
    scales: ["major", "dorian", "mixolydian"],
    bassFamilies: ["walking", "root-fifth", "syncopated", "walking"],
    motions: m("14 40 05 51 03 36"),
    density: [0.35, 0.6],
    swingBias: 0.7,
    ghostSnareChance: 0.35,
    kickPositions: [0, 4],
    snarePositions: [2, 6],
  },
  vaporwave: {
    roots: ["D#", "G#", "C#", "F"],
    scales: ["major", "mixolydian"],
    bassFamilies: ["pedal", "pedal", "octave", "pedal"],
    motions: m("06 03 63 30 05 60"),
    density: [0.1, 0.3],
    swingBias: 0.3,
    ghostSnareChance: 0.05,
    kickPositions: [0, 4],
    snarePositions: [4],
  },
  "coffee-house": {
    roots: ["G", "C", "D", "A"],
    scales: ["major", "mixolydian"],
    bassFamilies: ["root-fifth", "pedal", "walking", "syncopated"],
    motions: m("04 45 53 03 01 30"),
    density: [0.25, 0.45],
    swingBias: 0.45,
    ghostSnareChance: 0.18,
    kickPositions: [0, 5],
    snarePositions: [2, 6],
  },
};

const h = (...v: number[]): Humanisation => ({
  kickJitter: v[0] ?? 0,
  kickAccent: v[1] ?? 0,
  snareDrag: v[2] ?? 0,
  snareJitter: v[3] ?? 0,
  snareAccent: v[4] ?? 0,
  hatOnJitter: v[5] ?? 0,
  hatOffJitter: v[6] ?? 0,
  hatSwingBias: v[7] ?? 0,
  ghostSnareChance: v[8] ?? 0,
});

export const HUMANISATION: Readonly<Record<GenreId, Humanisation>> = {
  "lofi-hiphop": h(0.004, 0.18, 0.022, 0.008, 0.12, 0.005, 0.012, 0.022, 0.7),
  chillhop: h(0.005, 0.15, 0.015, 0.008, 0.1, 0.006, 0.014, 0.014, 0.55),
  "jazz-cafe": h(0.006, 0.1, 0.012, 0.012, 0.08, 0.008, 0.02, 0.032, 0.8),
  vaporwave: h(0, 0.08, 0, 0, 0.04, 0, 0, 0, 0),
  "coffee-house": h(0.005, 0.13, 0.018, 0.01, 0.08, 0.006, 0.014, 0.016, 0.6),
};

const banks = (text: string): number[][] =>
  text.split(" ").map((p) => [...p].map((digit) => Number(digit)));

/** Four-bar progressions of zero-based scale degrees, in index order. */
export const PROGRESSION_BANKS: Readonly<Record<GenreId, readonly (readonly number[])[]>> = {
  "lofi-hiphop": banks(
    "0353 0534 0303 0365 0503 3050 0634 0345 5300 0435 3504 0356 0033 5034 0530 0340 3405 0653 5603 0360",
  ),
  chillhop: banks(
    "0134 0530 3504 0353 0435 5300 0154 3034 0513 0305 1304 0453 5430 0130 3105 0413 5014 0315 1053 0543",
  ),
  "jazz-cafe": banks(
    "1405 1400 0514 3140 0314 1453 0134 0304 5140 0451 3014 0531 1540 0354 3405 0143 5314 0543 1054 0341 3540",
  ),
  vaporwave: banks(
    "0630 0363 0536 3060 0306 6035 0036 3600 0563 0356 6305 0653 3056 0603 6530 0365 3650 0506 6053 0635",
  ),
  "coffee-house": banks(
    "0453 0304 0534 3040 0130 0314 0430 3504 0345 0034 5304 0503 3450 0140 0350 5034 0413 3054 0543 0153",
  ),
};

/** Tables of a genre id; an id outside the five (a damaged stored value) plays as lofi-hiphop. */
export const genreKey = (genre: string): GenreId =>
  Object.hasOwn(GENRE_PROFILES, genre) ? (genre as GenreId) : "lofi-hiphop";
