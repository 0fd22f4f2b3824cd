import { _, type EffectCells, type EqCell, settingsFromCells } from "./presets";

/** A pack as written in the built-in list or a pack manifest, before validation. */
export interface RawPresetPack {
  id: string;
  name: string;
  description: string;
  featured: boolean;
  presets: { id: string; name: string; description: string; settings: object }[];
}

const preset = (id: string, name: string, description: string, cells: EffectCells, eq: EqCell) => ({
  id,
  name,
  description,
  settings: settingsFromCells(cells, eq),
});

const pack = (
  id: string,
  name: string,
  featured: boolean,
  description: string,
  presets: RawPresetPack["presets"],
): RawPresetPack => ({ id, name, description, featured, presets });

// Pack presets name only some entries (`_` leaves one out); validation completes the rest.
// Columns as in the built-in presets.
export const BUILT_IN_PRESET_PACKS: readonly RawPresetPack[] = [
  pack(
    "rainy-night",
    "Rainy Night Pack",
    true,
    "Late-night warmth, softened highs, and rain-soaked room tone.",
    [
      preset(
        "windowlight",
        "Windowlight",
        "Soft rain texture with muted warmth and close indoor glow.",
        [38, _, 14, [20, "room"], _, _, 10, _, _, _, _, _],
        [-1, 2, -1, -3, -5],
      ),
      preset(
        "midnight-cafe",
        "Midnight Cafe",
        "A softer cafe speaker bloom with dust and low-light intimacy.",
        [42, _, 18, [24, "cassette"], _, _, 18, _, 5, _, _, _],
        [-2, 2, -1, -3, -6],
      ),
      preset(
        "street-reflections",
        "Street Reflections",
        "Wider late-night rain with a touch more space and motion.",
        [34, _, _, [34, "hall"], _, 10, _, _, 10, _, _, _],
        [-1, 1, -1, -2, -4],
      ),
    ],
  ),
  pack(
    "late-study",
    "Late Study Pack",
    true,
    "Focused, low-fatigue tones for reading, writing, and long work sessions.",
    [
      preset(
        "lamp-glow",
        "Lamp Glow",
        "Warm, steady, and clear enough for long reading sessions.",
        [28, _, 10, [16, "studio"], _, _, _, _, _, _, _, _],
        [-1, 1, 0, -1, -2],
      ),
      preset(
        "page-turner",
        "Page Turner",
        "A slightly darker study bed with less bite and more low-mid warmth.",
        [32, _, 8, [18, "room"], _, 6, _, _, _, _, _, _],
        [-1, 1.5, 0, -1.5, -3],
      ),
      preset(
        "quiet-stack",
        "Quiet Stack",
        "Low-motion, lightly softened tone for staying present without distraction.",
        [24, _, 6, [12, "studio"], _, _, _, _, _, _, _, _],
        [0, 1, 0, -1, -2],
      ),
    ],
  ),
  pack(
    "sunday-morning",
    "Sunday Morning Pack",
    true,
    "Easygoing warmth, soft light, and clean cozy tones for slow starts.",
    [
      preset(
        "porchlight",
        "Porchlight",
        "Gentle top-end rolloff with airy room warmth.",
        [20, _, 8, [18, "studio"], _, 8, _, _, _, _, _, _],
        [0, 1, 0, -0.5, -1.5],
      ),
      preset(
        "kettle-steam",
        "Kettle Steam",
        "Softened highs and a little bloom for calm, domestic listening.",
        [24, _, 10, [16, "room"], _, _, _, _, _, _, _, _],
        [-1, 1.5, 0, -1, -2],
      ),
      preset(
        "linen-sheets",
        "Linen Sheets",
        "Quiet, low-motion warmth for reading and half-awake mornings.",
        [18, _, 6, [12, "studio"], _, _, _, _, _, _, _, _],
        [0, 1, 0, -0.5, -1],
      ),
    ],
  ),
  pack(
    "tape-dreams",
    "Tape Dreams Pack",
    true,
    "More stylized cassette wear, wow, and degraded late-night nostalgia.",
    [
      preset(
        "soft-chew",
        "Soft Chew",
        "Worn tape with gentle chew, softened highs, and a sleepy pitch drift.",
        [30, 10, 24, _, _, _, _, 16, 12, _, _, _],
        [-3, 1, 0.5, -2, -6],
      ),
      preset(
        "faded-polaroid",
        "Faded Polaroid",
        "Hazy, slightly washed cassette nostalgia with a small room blur.",
        [34, _, 20, [18, "cassette"], _, 10, _, _, _, _, _, _],
        [-2, 1, -0.5, -2, -5],
      ),
      preset(
        "battery-low",
        "Battery Low",
        "Heavier wow, thinning bandwidth, and a slightly dragging tape feel.",
        [36, 14, 32, _, _, _, _, 22, _, _, 18, _],
        [-4, 1.5, -0.5, -3, -7],
      ),
    ],
  ),
  pack(
    "city-lights",
    "City Lights Pack",
    false,
    "Glossy evening tones with a little width, shimmer, and reflected neon air.",
    [
      preset(
        "blue-neon",
        "Blue Neon",
        "Clean late-evening width with softened presence and reflective room gloss.",
        [22, _, _, [24, "hall"], _, 14, _, _, 8, _, _, _],
        [-1, 0.5, 0, -1, -2.5],
      ),
      preset(
        "train-window",
        "Train Window",
        "Slightly darker and more distant, like watching lights pass from the seat by the glass.",
        [28, _, _, [28, "room"], _, _, _, _, 10, _, _, _],
        [-1.5, 1, -0.5, -1.5, -3],
      ),
      preset(
        "crosswalk",
        "Crosswalk",
        "Brighter motion and subtle grit for an awake but still dreamy city-night feel.",
        [24, _, 12, _, _, 12, 8, _, _, _, _, _],
        [-1, 0.5, 0, -1, -2],
      ),
    ],
  ),
  pack(
    "radio-ghosts",
    "Radio Ghosts Pack",
    true,
    "Narrow-band haze, papery mids, station grit, and haunted distance.",
    [
      preset(
        "numbers-station",
        "Numbers Station",
        "Thin bandwidth, dry mids, and old-transmitter fatigue.",
        [58, 34, _, _, 12, _, _, _, _, 6, _, _],
        [-6, -1, 2, -2, -9],
      ),
      preset(
        "night-scan",
        "Night Scan",
        "A darker, drifty radio tone with static and unstable tuning.",
        [54, 28, _, _, _, _, 14, 8, _, 5, _, _],
        [-5, 0, 1, -2.5, -8],
      ),
      preset(
        "hallway-speaker",
        "Hallway Speaker",
        "Muffled PA spill with a little reverb and radio-band limitation.",
        [50, 22, _, [16, "room"], _, _, _, _, _, _, _, _],
        [-4, 1, 1, -2, -7],
      ),
    ],
  ),
  pack(
    "underwater-dreams",
    "Underwater Dreams Pack",
    true,
    "Submerged, blurred, drifting presets for the more surreal side of the library.",
    [
      preset(
        "pool-floor",
        "Pool Floor",
        "Heavy filtering, slow modulation, and distant submerged bloom.",
        [66, _, _, [48, "hall"], _, 30, _, _, _, _, 18, _],
        [2, 1, -3, -6, -12],
      ),
      preset(
        "glass-tank",
        "Glass Tank",
        "A more reflective submerged tone with a wavering stereo field.",
        [60, _, _, [36, "room"], _, 26, _, _, 18, _, _, _],
        [1, 0.5, -2, -5, -10],
      ),
      preset(
        "sunken-tape",
        "Sunken Tape",
        "Waterlogged cassette drift with muffled hiss and sinking pitch.",
        [62, _, 16, _, _, _, _, 16, _, _, 24, _],
        [1, 1, -2, -5, -11],
      ),
    ],
  ),
  pack(
    "digital-decay",
    "Digital Decay Pack",
    false,
    "Crunch, aliasing, VHS wear, and broken-digital color for more stylized listening.",
    [
      preset(
        "checksum",
        "Checksum",
        "Cleanly degraded with crunchy edges and low-fi digital shadow.",
        [_, _, _, [16, "studio"], 34, _, _, _, _, _, _, _],
        [-2, 0, 0.5, -1, -3],
      ),
      preset(
        "tracking-error",
        "Tracking Error",
        "VHS-style drift, dropout, and softened video-tape highs.",
        [36, _, _, _, 22, _, _, 12, 20, 7, _, _],
        [-2, 0.5, 0, -2, -5],
      ),
      preset(
        "pixel-rain",
        "Pixel Rain",
        "A softer, dreamy digital crunch with more shimmer than damage.",
        [_, _, _, [22, "hall"], 28, 14, _, _, _, _, _, _],
        [-1, 0.5, 0, -1, -2.5],
      ),
    ],
  ),
  pack(
    "strange-rooms",
    "Strange Rooms Pack",
    false,
    "Small-world acoustics and odd spaces for more scene-driven presets.",
    [
      preset(
        "tiled-stairwell",
        "Tiled Stairwell",
        "Short reflective room tone with a cold tiled slap.",
        [24, _, _, [28, "room"], _, _, _, _, _, _, _, _],
        [-1, 0, 1, -0.5, -1.5],
      ),
      preset(
        "laundromat",
        "Laundromat",
        "Soft speaker warmth with a smeared fluorescent room feel.",
        [32, _, 10, [20, "room"], _, _, _, _, _, _, _, _],
        [-1, 1.5, 0, -1.5, -3],
      ),
      preset(
        "elevator-camera",
        "Elevator Camera",
        "Narrow, slightly uncanny speaker tone with reflective metal walls.",
        [46, 20, _, [14, "spring"], _, _, _, _, _, _, _, _],
        [-4, 1, 1, -1.5, -5],
      ),
    ],
  ),
  pack(
    "after-hours",
    "After Hours Pack",
    false,
    "Softer club-adjacent evening presets with motion, glow, and low-lit distance.",
    [
      preset(
        "velvet-rope",
        "Velvet Rope",
        "Dim room glow with slightly wider motion and restrained sparkle.",
        [26, _, _, [24, "hall"], _, 10, _, _, _, _, _, _],
        [-1, 1, 0, -1, -2],
      ),
      preset(
        "last-call",
        "Last Call",
        "A darker, more tired room with softened detail and analog drag.",
        [34, _, 14, [20, "room"], _, _, _, _, _, _, 10, _],
        [-1.5, 1.5, -0.5, -1.5, -3],
      ),
      preset(
        "closing-time-sign",
        "Closing Time Sign",
        "Small-room haze with a little speaker grit and faded neon air.",
        [30, _, 12, _, _, _, 8, _, 8, _, _, _],
        [-1, 1, 0, -1, -2.5],
      ),
    ],
  ),
];
