import { type InstrumentId, SAMPLED_INSTRUMENTS } from "./instruments";
import type { GenreId } from "./pattern-types";

/**
 * Where the generator's samples come from: a base address (the app's own library by default, a
 * remote sample service when the deployment sets one) and paths under it.
 */
export const LOCAL_SAMPLE_BASE = "/samples/";

export const VINYL_LOOP_PATH = "ambient/vinyl.mp3";

export interface AmbienceLayer {
  id: string;
  label: string;
  /** Files under "ambient/"; one is picked at random when the layer starts. */
  files: readonly string[];
  levelDb: number;
}

export const AMBIENCE_LAYERS: readonly AmbienceLayer[] = [
  { id: "rain", label: "Rain", files: ["rain-1.mp3", "rain-2.mp3", "rain.mp3"], levelDb: -18 },
  { id: "thunder", label: "Thunder", files: ["thunder-1.mp3", "thunder-2.mp3"], levelDb: -22 },
  { id: "cafe", label: "Cafe", files: ["cafe-1.mp3", "cafe-2.mp3", "cafe-3.mp3"], levelDb: -20 },
  { id: "fire", label: "Fire", files: ["fire-1.mp3", "fire-2.mp3"], levelDb: -18 },
  {
    id: "birds",
    label: "Birds",
    files: ["birds-1.mp3", "birds-2.mp3", "birds-3.mp3"],
    levelDb: -22,
  },
  {
    id: "waves",
    label: "Waves",
    files: ["waves-1.mp3", "waves-2.mp3", "waves-3.mp3", "waves.mp3"],
    levelDb: -18,
  },
  { id: "wind", label: "Wind", files: ["wind-1.mp3"], levelDb: -20 },
  { id: "vinyl", label: "Vinyl", files: ["vinyl-1.mp3", "vinyl.mp3"], levelDb: -16 },
  {
    id: "keyboard",
    label: "Keys",
    files: ["keyboard-1.mp3", "keyboard-2.mp3", "keyboard-3.mp3"],
    levelDb: -22,
  },
  { id: "office", label: "Office", files: ["office.mp3"], levelDb: -22 },
  { id: "chimes", label: "Chimes", files: ["chimes-1.mp3"], levelDb: -24 },
  { id: "street", label: "Street", files: ["street.mp3"], levelDb: -20 },
  { id: "mall", label: "Mall", files: ["mall.mp3"], levelDb: -22 },
  { id: "kids", label: "Kids", files: ["kids.mp3"], levelDb: -24 },
];

/** Layers the simple mode chooses from when the template brings none. */
export const GENRE_AMBIENCE: Readonly<Record<GenreId, readonly string[]>> = {
  "lofi-hiphop": ["rain", "vinyl", "thunder"],
  chillhop: ["rain", "cafe", "vinyl"],
  "jazz-cafe": ["cafe", "chimes", "street"],
  vaporwave: ["mall", "vinyl", "waves"],
  "coffee-house": ["cafe", "birds", "fire"],
};

export const ambienceLayer = (id: string): AmbienceLayer | undefined =>
  AMBIENCE_LAYERS.find((layer) => layer.id === id);

export const ambiencePath = (file: string): string => `ambient/${file}`;

export type DrumLaneFolder = "kicks/" | "snares/" | "hi-hats/";

/** A kit's three one-shots; the library's own file names, one per kit and lane. */
export function drumKitPaths(kitId: string): { kick: string; snare: string; hat: string } {
  const file = `${kitId}.ogg`;
  return {
    kick: `drums/kicks/${file}`,
    snare: `drums/snares/${file}`,
    hat: `drums/hi-hats/${file}`,
  };
}

/** "D#1" → "Ds1": the file name of a sampled note. */
export const noteFileName = (note: string, suffix = ""): string =>
  `${note.replace("#", "s")}${suffix}.mp3`;

/** Every sampled note of an instrument with its path under the base. */
export function instrumentPaths(id: InstrumentId): { note: string; path: string }[] {
  const instrument = SAMPLED_INSTRUMENTS[id];
  return instrument.notes.map((note) => ({
    note,
    path: `${instrument.folder}${noteFileName(note, instrument.fileSuffix)}`,
  }));
}

/**
 * The app's own files behind the library's ambience names. The app carries each sound once:
 * sounds the ambience view already plays are its loops under /sounds/ambience/, the others are
 * under /samples/ambient/. Ogg Vorbis, so a loop wraps where it was cut (MP3 pads it with silence).
 */
export const LOCAL_AMBIENCE_FILES: Readonly<Record<string, string>> = {
  "ambient/rain-1.mp3": "/sounds/ambience/rain-1.ogg",
  "ambient/rain-2.mp3": "/sounds/ambience/rain-2.ogg",
  "ambient/rain.mp3": "/sounds/ambience/rain-3.ogg",
  "ambient/thunder-1.mp3": "/sounds/ambience/thunder-1.ogg",
  "ambient/thunder-2.mp3": "/sounds/ambience/thunder-2.ogg",
  "ambient/cafe-1.mp3": "/samples/ambient/cafe-1.ogg",
  "ambient/cafe-2.mp3": "/samples/ambient/cafe-2.ogg",
  "ambient/cafe-3.mp3": "/samples/ambient/cafe-3.ogg",
  "ambient/fire-1.mp3": "/sounds/ambience/fire-1.ogg",
  "ambient/fire-2.mp3": "/sounds/ambience/fire-2.ogg",
  "ambient/birds-1.mp3": "/samples/ambient/birds-1.ogg",
  "ambient/birds-2.mp3": "/samples/ambient/birds-2.ogg",
  "ambient/birds-3.mp3": "/samples/ambient/birds-3.ogg",
  "ambient/waves-1.mp3": "/sounds/ambience/waves-1.ogg",
  "ambient/waves-2.mp3": "/sounds/ambience/waves-2.ogg",
  "ambient/waves-3.mp3": "/sounds/ambience/waves-3.ogg",
  "ambient/waves.mp3": "/sounds/ambience/waves-1.ogg",
  "ambient/wind-1.mp3": "/sounds/ambience/wind.ogg",
  "ambient/vinyl-1.mp3": "/sounds/ambience/vinyl.ogg",
  "ambient/vinyl.mp3": "/samples/ambient/vinyl-loop.ogg",
  "ambient/keyboard-1.mp3": "/sounds/ambience/keyboard-1.ogg",
  "ambient/keyboard-2.mp3": "/sounds/ambience/keyboard-2.ogg",
  "ambient/keyboard-3.mp3": "/sounds/ambience/keyboard-3.ogg",
  "ambient/office.mp3": "/samples/ambient/office.ogg",
  "ambient/chimes-1.mp3": "/sounds/ambience/chimes.ogg",
  "ambient/street.mp3": "/samples/ambient/street.ogg",
  "ambient/mall.mp3": "/samples/ambient/mall.ogg",
  "ambient/kids.mp3": "/samples/ambient/kids.ogg",
};

const withSlash = (base: string) => (base.endsWith("/") ? base : `${base}/`);

/**
 * The address of a library path under a base. The local library has no instrument recordings:
 * instruments keep their fallback synthesisers unless a remote service is set.
 */
export function sampleUrl(base: string, path: string): string {
  const root = withSlash(base.trim() || LOCAL_SAMPLE_BASE);
  if (root === LOCAL_SAMPLE_BASE) return LOCAL_AMBIENCE_FILES[path] ?? `${root}${path}`;
  return `${root}${path}`;
}
