import {
  DEFAULT_EQ_BANDS,
  EFFECT_KEYS,
  type EffectSettings,
  normalize,
  type ReverbProfile,
  type TimeSlot,
} from "./effect-settings";

export interface Preset {
  id: string;
  name: string;
  description: string;
  settings: EffectSettings;
}

export interface PresetSectionDefinition {
  id: string;
  title: string;
  presetIds: readonly string[];
}

// Table notation: a number is the intensity of an effect that is on; OFF is off with intensity 0;
// `_` leaves the entry out (normalisation supplies the default); the reverb cell carries its
// profile; the equalizer cell lists the five band gains in dB of an equalizer that is on.
export const OFF = "off";
export const _ = null;
type Cell = number | typeof OFF | typeof _;
type ReverbCell = readonly [number | typeof OFF, ReverbProfile] | typeof _;
export type EffectCells = readonly [
  Cell,
  Cell,
  Cell,
  ReverbCell,
  Cell,
  Cell,
  Cell,
  Cell,
  Cell,
  Cell,
  Cell,
  Cell,
];
export type EqCell = readonly [number, number, number, number, number] | typeof _;

/** The partial settings record a table row describes, before normalisation. */
export function settingsFromCells(cells: EffectCells, eq: EqCell): Partial<EffectSettings> {
  const record: Record<string, unknown> = {};
  EFFECT_KEYS.forEach((key, index) => {
    const cell = cells[index];
    if (cell === _ || cell === undefined) return;
    if (Array.isArray(cell)) {
      const [level, profile] = cell as readonly [number | typeof OFF, ReverbProfile];
      record[key] = { enabled: level !== OFF, intensity: level === OFF ? 0 : level, profile };
    } else {
      record[key] = { enabled: cell !== OFF, intensity: cell === OFF ? 0 : cell };
    }
  });
  if (eq !== _) {
    record.equalizer = {
      enabled: true,
      bands: DEFAULT_EQ_BANDS.map((band, index) => ({ ...band, gain: eq[index] ?? 0 })),
    };
  }
  return record as Partial<EffectSettings>;
}

// Shared constants: a caller that changes one by mistake fails loudly instead of altering every user.
function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null) {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

const preset = (
  id: string,
  name: string,
  description: string,
  cells: EffectCells,
  eq: EqCell,
): Preset =>
  deepFreeze({ id, name, description, settings: normalize(settingsFromCells(cells, eq)) });

// Columns: lowPass highPass tapeSaturation reverb bitcrusher chorus vinylCrackle pitchWobble
// stereoDrift dropout slowdown vocalCut | equalizer.
export const BUILT_IN_PRESETS: readonly Preset[] = Object.freeze([
  preset(
    "classic-lofi",
    "Classic Lo-Fi",
    "The everyday signature: rounded highs, soft studio air, and just enough tape dust to feel familiar.",
    [34, OFF, 18, [18, "studio"], OFF, OFF, 12, 4, OFF, OFF, OFF, OFF],
    _,
  ),
  preset(
    "lofi-hiphop",
    "Lo-Fi Hip-Hop",
    "Dusty drums and mellow samples — warmer lows, more crackle, tighter room",
    [44, OFF, 20, [16, "room"], OFF, OFF, 28, 8, OFF, OFF, OFF, OFF],
    _,
  ),
  preset(
    "lofi-jazz",
    "Lo-Fi Jazz",
    "Softer edges for live instruments — airy warmth, low dust, and a natural room",
    [24, OFF, 10, [24, "studio"], OFF, 8, 8, OFF, 6, OFF, OFF, OFF],
    _,
  ),
  preset(
    "lofi-chill",
    "Lo-Fi Chill",
    "Gentle and unobtrusive — a clean cozy treatment for background listening",
    [28, OFF, 8, [16, "studio"], OFF, 10, 10, OFF, OFF, OFF, OFF, OFF],
    _,
  ),
  preset(
    "lofi-synthwave",
    "Lo-Fi Synthwave",
    "Retro neon haze — less muffled, wider chorus, and glossy tape wear",
    [18, OFF, 16, [22, "spring"], OFF, 24, 8, 8, 16, OFF, OFF, OFF],
    _,
  ),
  preset(
    "lofi-vaporwave",
    "Lo-Fi Vaporwave",
    "Drowsy and degraded — slowed, smeared, and drifting through pink fog",
    [40, OFF, 18, [42, "hall"], OFF, 18, 18, 16, 20, 6, 24, OFF],
    _,
  ),
  preset(
    "sunday-morning",
    "Sunday Morning",
    "Barely-there warmth — just enough to soften the edges",
    [18, OFF, 8, [16, "studio"], OFF, 10, 10, OFF, OFF, OFF, OFF, OFF],
    _,
  ),
  preset(
    "late-night-study",
    "Late Night Study",
    "Focused and intimate, with soft room tone, restrained texture, and enough motion to stay alive.",
    [34, OFF, 12, [28, "room"], OFF, 8, 12, 3, OFF, OFF, OFF, OFF],
    [-1, 1.5, 0, -1.5, -3],
  ),
  preset(
    "rainy-cafe",
    "Rainy Cafe",
    "Muffled cafe speakers, softened detail, and a little record dust, like music drifting in from the next room.",
    [40, OFF, 14, [18, "cassette"], OFF, OFF, 30, OFF, 4, OFF, OFF, OFF],
    [-2, 2, -1, -3, -6],
  ),
  preset(
    "old-cassette",
    "Old Cassette",
    "A worn but listenable cassette pass with softened highs, audible wow, and a touch of mechanical instability.",
    [30, 10, 30, [OFF, "cassette"], OFF, OFF, 12, 20, 14, 4, OFF, OFF],
    [-4, -1, 1, -2, -7],
  ),
  preset(
    "broken-walkman",
    "Broken Walkman",
    "Dying batteries, chewed tape — beautifully broken",
    [35, 16, 40, [OFF, "cassette"], OFF, OFF, 18, 32, 24, 10, 34, OFF],
    [-5, 2, -1.5, -4, -8],
  ),
  preset(
    "dreamy",
    "Dreamy",
    "A wide, floating wash with soft shimmer and gentle drag for sleepy, late-night listening.",
    [24, OFF, OFF, [50, "hall"], OFF, 20, OFF, 6, 10, OFF, 12, OFF],
    _,
  ),
  preset(
    "foggy-harbor",
    "Foggy Harbor",
    "Distant, muffled, drifting through dense fog",
    [52, OFF, 8, [64, "hall"], OFF, 16, OFF, 5, 20, OFF, OFF, OFF],
    [-3, 1, -2, -4, -7],
  ),
  preset(
    "underwater",
    "Underwater",
    "Submerged — everything is filtered, slow, and distant",
    [65, OFF, OFF, [55, "room"], OFF, 35, OFF, 10, 25, OFF, 35, OFF],
    _,
  ),
  preset(
    "vintage-radio",
    "Vintage Radio",
    "Narrow-band radio tone with papery mids, old-speaker warmth, and a little station grit.",
    [58, 36, 22, [OFF, "spring"], 14, OFF, 16, 4, OFF, 6, OFF, OFF],
    _,
  ),
  preset(
    "vhs-memories",
    "VHS Memories",
    "Worn video tape — soft bitcrush, tracking drift, tape hiss",
    [38, 15, 28, [10, "cassette"], 22, OFF, OFF, 14, 22, 6, OFF, OFF],
    _,
  ),
  preset(
    "8-bit-chill",
    "8-Bit Chill",
    "Retro digital — crunchy bitcrusher meets warm reverb",
    [22, OFF, OFF, [26, "studio"], 42, OFF, OFF, OFF, OFF, OFF, OFF, OFF],
    _,
  ),
  preset(
    "empty-apartment",
    "Empty Apartment",
    "Bare walls, wood floors — small room with bright early reflections",
    [20, OFF, 10, [30, "room"], OFF, OFF, OFF, OFF, 8, OFF, OFF, OFF],
    _,
  ),
  preset(
    "basement-show",
    "Basement Show",
    "Low ceiling, concrete walls — tight reverb, saturated PA system",
    [35, 8, 30, [25, "room"], OFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF],
    _,
  ),
  preset(
    "hotel-lobby",
    "Hotel Lobby",
    "A polished lobby bloom with airy reflections, elegant width, and a warm upscale haze.",
    [22, OFF, OFF, [38, "hall"], OFF, 8, OFF, OFF, 10, OFF, OFF, OFF],
    _,
  ),
  preset(
    "parking-garage",
    "Parking Garage",
    "Concrete cathedral — metallic echoes, dark and cavernous",
    [30, 12, 12, [58, "hall"], OFF, OFF, OFF, OFF, 20, OFF, OFF, OFF],
    _,
  ),
  preset(
    "bathroom-tiles",
    "Bathroom Tiles",
    "Singing in the shower — bright, tight reverb with flutter echoes",
    [15, 6, OFF, [34, "spring"], OFF, 16, OFF, OFF, 10, OFF, OFF, OFF],
    _,
  ),
  preset(
    "church-hall",
    "Church Hall",
    "Vast stone nave — long decay, warm organ-like resonance",
    [40, OFF, 6, [72, "hall"], OFF, 20, OFF, 4, 22, OFF, OFF, OFF],
    _,
  ),
  preset(
    "next-door",
    "Next Door",
    "Music bleeding through the wall — muffled, warm, just out of reach",
    [70, 18, 10, [22, "room"], OFF, OFF, OFF, OFF, OFF, OFF, 20, OFF],
    _,
  ),
  preset(
    "pillow-fort",
    "Pillow Fort",
    "Buried under blankets — ultra-muffled, cozy, low-end only",
    [78, OFF, 14, [15, "room"], OFF, 8, OFF, 5, OFF, OFF, OFF, OFF],
    _,
  ),
  preset(
    "upstairs-party",
    "Upstairs Party",
    "Bass and mids thumping through the ceiling — distant beat, no detail",
    [82, 30, 18, [28, "room"], OFF, OFF, OFF, OFF, 12, OFF, OFF, OFF],
    _,
  ),
  preset(
    "haunted-ballroom",
    "Haunted Ballroom",
    "A dark ballroom bloom with warped motion, dusty ghosts in the air, and long trailing echoes.",
    [44, OFF, 10, [60, "hall"], OFF, 24, 20, 14, 16, OFF, 18, OFF],
    _,
  ),
  preset(
    "lofi-cover",
    "Lo-Fi Cover",
    'Slowed down, warmed up — the classic "slowed + reverb" cover sound for any song.',
    [32, OFF, 20, [24, "cassette"], OFF, OFF, 16, 6, OFF, OFF, 35, OFF],
    _,
  ),
]);

export const BUILT_IN_FEATURED_PRESET_IDS: readonly string[] = [
  "lofi-cover",
  "classic-lofi",
  "late-night-study",
  "rainy-cafe",
  "dreamy",
  "old-cassette",
  "hotel-lobby",
  "haunted-ballroom",
  "vintage-radio",
];

export const BUILT_IN_PRESET_SECTIONS: readonly PresetSectionDefinition[] = [
  { id: "featured", title: "Featured", presetIds: BUILT_IN_FEATURED_PRESET_IDS },
  {
    id: "lofi-family",
    title: "Lo-Fi Family",
    presetIds: ["lofi-hiphop", "lofi-jazz", "lofi-chill", "lofi-synthwave", "lofi-vaporwave"],
  },
  {
    id: "subtle-cozy",
    title: "Subtle & Cozy",
    presetIds: ["sunday-morning", "next-door", "pillow-fort"],
  },
  { id: "tape-retro", title: "Tape & Retro", presetIds: ["broken-walkman", "vhs-memories"] },
  { id: "dreamy-washed", title: "Dreamy & Washed", presetIds: ["foggy-harbor"] },
  {
    id: "spaces",
    title: "Spaces",
    presetIds: [
      "empty-apartment",
      "basement-show",
      "parking-garage",
      "bathroom-tiles",
      "church-hall",
      "upstairs-party",
    ],
  },
  { id: "experimental", title: "Experimental", presetIds: ["underwater", "8-bit-chill"] },
];

export const BUILT_IN_TIME_SUGGESTIONS: Readonly<Record<TimeSlot, string>> = {
  morning: "dreamy",
  afternoon: "rainy-cafe",
  evening: "late-night-study",
  "late-night": "old-cassette",
};

export function getBuiltInPreset(id: string): Preset | undefined {
  return BUILT_IN_PRESETS.find((p) => p.id === id);
}
