import type { GenreId } from "./pattern-types";

export interface TemplateGeneration {
  bpmRange: [number, number];
  keyToneIds?: string[];
  bassToneIds?: string[];
  drumKitIds?: string[];
  chordIndices?: number[];
  melodyIndices?: number[];
  drumGrooveIndices?: number[];
  bassPatternIndices?: number[];
}

export interface TemplateSound {
  /** A built-in effect preset id. */
  effectPresetId: string;
  ambientIds?: string[];
}

/** A named musical mood: each seed then fixes its tempo and choices through hashing. */
export interface GenerationTemplate {
  id: string;
  name: string;
  description: string;
  featured: boolean;
  baseGenre: GenreId;
  generation: TemplateGeneration;
  sound: TemplateSound;
}

const nums = (text: string): number[] => text.split(" ").map(Number);

export const BUILT_IN_TEMPLATES: readonly GenerationTemplate[] = [
  {
    id: "tokyo-rain",
    name: "Tokyo Rain",
    description: "Neon streets, wet pavement, and soft late-night motion.",
    featured: true,
    baseGenre: "chillhop",
    generation: {
      bpmRange: [70, 78],
      keyToneIds: ["rhodes", "piano", "acoustic-piano"],
      bassToneIds: ["bass-warm", "bass-sub"],
      drumKitIds: ["night-light", "soft-touch", "soft-slide"],
      chordIndices: nums("0 2 7 9 12 17"),
      melodyIndices: nums("0 2 4 6"),
      drumGrooveIndices: nums("0 2 4 6 8"),
      bassPatternIndices: nums("0 1 3"),
    },
    sound: { effectPresetId: "rainy-cafe", ambientIds: ["rain-1", "rain-3", "street"] },
  },
  {
    id: "rainy-cafe",
    name: "Rainy Cafe",
    description: "Warm room tone, quiet chatter, and notebook-open calm.",
    featured: true,
    baseGenre: "coffee-house",
    generation: {
      bpmRange: [78, 88],
      keyToneIds: ["acoustic-guitar", "acoustic-piano", "piano"],
      bassToneIds: ["bass-upright", "bass-warm"],
      drumKitIds: ["soft-touch", "lofi-girl", "night-light"],
      chordIndices: nums("0 1 4 9 13 18"),
      melodyIndices: nums("1 3 5"),
      drumGrooveIndices: nums("0 1 3 5"),
      bassPatternIndices: nums("0 2 3"),
    },
    sound: { effectPresetId: "sunday-morning", ambientIds: ["rain-1", "cafe-2"] },
  },
  {
    id: "midnight-study",
    name: "Midnight Study",
    description: "Focused, steady desk energy with a little tape dust.",
    featured: true,
    baseGenre: "lofi-hiphop",
    generation: {
      bpmRange: [72, 82],
      keyToneIds: ["piano", "rhodes"],
      bassToneIds: ["bass-electric", "bass-warm"],
      drumKitIds: ["og-boom-bap", "vinyl-classic", "dusty-crate"],
      chordIndices: nums("0 3 5 8 10 15"),
      melodyIndices: nums("0 2 3 5"),
      drumGrooveIndices: nums("0 2 4 6"),
      bassPatternIndices: nums("0 1 2"),
    },
    sound: { effectPresetId: "late-night-study", ambientIds: ["keyboard-2", "vinyl"] },
  },
  {
    id: "jazz-corner",
    name: "Jazz Corner",
    description: "Upright bass, Rhodes glow, and a low-lit evening lounge.",
    featured: false,
    baseGenre: "jazz-cafe",
    generation: {
      bpmRange: [82, 92],
      keyToneIds: ["piano", "rhodes", "guitar-piano"],
      bassToneIds: ["bass-upright"],
      drumKitIds: ["offbeat-swing", "soft-touch", "smooth-iconic"],
      chordIndices: nums("0 1 4 8 11 14"),
      melodyIndices: nums("1 3 4 6"),
      drumGrooveIndices: nums("0 1 2 3 5"),
      bassPatternIndices: nums("0 2"),
    },
    sound: { effectPresetId: "lofi-jazz", ambientIds: ["cafe-2", "cafe-3"] },
  },
  {
    id: "seaside-drift",
    name: "Seaside Drift",
    description: "Airy Rhodes, slow waves, and a little salt in the air.",
    featured: false,
    baseGenre: "chillhop",
    generation: {
      bpmRange: [66, 76],
      keyToneIds: ["rhodes", "acoustic-piano"],
      bassToneIds: ["bass-warm", "bass-sub"],
      drumKitIds: ["soft-slide", "vinyl-classic"],
      chordIndices: nums("1 5 8 11 14 19"),
      melodyIndices: nums("0 1 5 6"),
      drumGrooveIndices: nums("1 3 5 7"),
      bassPatternIndices: nums("0 1 3"),
    },
    sound: { effectPresetId: "foggy-harbor", ambientIds: ["waves-1", "wind"] },
  },
];

export const DEFAULT_TEMPLATE_ID = "tokyo-rain";

export const BUILT_IN_FEATURED_TEMPLATE_IDS: readonly string[] = [
  "tokyo-rain",
  "rainy-cafe",
  "midnight-study",
];

const DEFAULT_TEMPLATE_OF_GENRE: Readonly<Record<GenreId, string>> = {
  chillhop: "tokyo-rain",
  "coffee-house": "rainy-cafe",
  "jazz-cafe": "jazz-corner",
  "lofi-hiphop": "midnight-study",
  vaporwave: "seaside-drift",
};

export const builtInTemplate = (id: unknown): GenerationTemplate | undefined =>
  BUILT_IN_TEMPLATES.find((t) => t.id === id);

/** The built-in with that id, else the genre's default, else tokyo-rain. */
export function resolveTemplate(id: unknown, fallbackGenre: unknown): GenerationTemplate {
  return (
    builtInTemplate(id) ??
    builtInTemplate(DEFAULT_TEMPLATE_OF_GENRE[fallbackGenre as GenreId]) ??
    (builtInTemplate(DEFAULT_TEMPLATE_ID) as GenerationTemplate)
  );
}

/** A deep copy, so callers may change what they get. */
export const copyTemplate = (template: GenerationTemplate): GenerationTemplate =>
  JSON.parse(JSON.stringify(template)) as GenerationTemplate;
