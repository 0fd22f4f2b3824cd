export type AmbientCategory = "nature" | "cozy" | "social" | "focus" | "travel";

export interface AmbientSound {
  id: string;
  name: string;
  category: AmbientCategory;
  /** File name under the catalog's base address. */
  fileName: string;
  /** Sounds sharing a group are variants of one layer, of which only one plays. */
  group?: string;
  variantLabel?: string;
}

export interface AmbientCatalog {
  /** The sound folder's address without trailing slash; "" when no sample server is set. */
  baseUrl: string;
  maxLayers: number;
  sounds: AmbientSound[];
}

export interface AmbientManifest {
  version: number;
  baseUrl: string;
  sounds: AmbientSound[];
  updatedAt?: string;
  maxLayers?: number;
}

export const DEFAULT_MAX_LAYERS = 4;

const CATEGORIES: readonly AmbientCategory[] = ["nature", "cozy", "social", "focus", "travel"];

type Row = [id: string, name: string, category: AmbientCategory, group?: string, label?: string];

const BUILT_IN_ROWS: readonly Row[] = [
  ["rain-1", "Steady Rain", "nature", "rain", "Steady"],
  ["rain-2", "Heavy Rain", "nature", "rain", "Heavy"],
  ["rain-3", "Light Rain", "nature", "rain", "Light"],
  ["fire-1", "Fireplace", "cozy", "fire", "Crackle"],
  ["fire-2", "Roaring Fire", "cozy", "fire", "Roaring"],
  ["cafe-1", "Cafe Chatter", "social", "cafe", "Busy"],
  ["cafe-2", "Quiet Cafe", "social", "cafe", "Quiet"],
  ["cafe-3", "Cafe Ambience", "social", "cafe", "Ambience"],
  ["thunder-1", "Thunderstorm", "nature", "thunder", "Distant"],
  ["thunder-2", "Close Thunder", "nature", "thunder", "Close"],
  ["waves-1", "Ocean Waves", "nature", "waves", "Gentle"],
  ["waves-2", "Crashing Waves", "nature", "waves", "Crashing"],
  ["waves-3", "Beach Waves", "nature", "waves", "Beach"],
  ["wind", "Wind", "nature"],
  ["birds-1", "Birdsong", "nature", "birds", "Forest"],
  ["birds-2", "Morning Birds", "nature", "birds", "Morning"],
  ["birds-3", "Tropical Birds", "nature", "birds", "Tropical"],
  ["keyboard-1", "Keyboard Typing", "focus", "keyboard", "Mechanical"],
  ["keyboard-2", "Soft Keyboard", "focus", "keyboard", "Soft"],
  ["keyboard-3", "Fast Typing", "focus", "keyboard", "Fast"],
  ["office", "Office", "focus"],
  ["chimes", "Wind Chimes", "nature"],
  ["vinyl", "Vinyl Crackle", "cozy"],
  ["street", "Street", "travel"],
  ["mall", "Mall", "social"],
  ["kids", "Kids Playing", "social"],
];

export const BUILT_IN_AMBIENT_SOUNDS: readonly AmbientSound[] = BUILT_IN_ROWS.map(
  ([id, name, category, group, variantLabel]) => ({
    id,
    name,
    category,
    fileName: `${id}.mp3`,
    ...(group ? { group } : {}),
    ...(variantLabel ? { variantLabel } : {}),
  }),
);

/**
 * The sounds the app carries itself, made by scripts/make-sounds, served under LOCAL_AMBIENCE_BASE
 * as "<id>.ogg". A layer plays its local file when no sample server is set or its remote file fails.
 */
export const LOCAL_AMBIENCE_IDS: ReadonlySet<string> = new Set([
  "rain-1",
  "rain-2",
  "rain-3",
  "fire-1",
  "fire-2",
  "thunder-1",
  "thunder-2",
  "waves-1",
  "waves-2",
  "waves-3",
  "wind",
  "keyboard-1",
  "keyboard-2",
  "keyboard-3",
  "chimes",
  "vinyl",
]);

export const LOCAL_AMBIENCE_BASE = "/sounds/ambience";

export function localAmbiencePath(id: string): string | null {
  return LOCAL_AMBIENCE_IDS.has(id) ? `${LOCAL_AMBIENCE_BASE}/${id}.ogg` : null;
}

const stripSlashes = (url: string) => url.trim().replace(/\/+$/, "");

let sampleServerUrl = "";

/** The sample server of the deployment; "" (the default) leaves only the local library. */
export function setAmbientSampleServer(url: string): void {
  sampleServerUrl = stripSlashes(url);
}

export function builtInAmbientCatalog(): AmbientCatalog {
  return {
    baseUrl: sampleServerUrl ? `${sampleServerUrl}/ambient` : "",
    maxLayers: DEFAULT_MAX_LAYERS,
    sounds: BUILT_IN_AMBIENT_SOUNDS.map((sound) => ({ ...sound })),
  };
}

const isText = (value: unknown): value is string => typeof value === "string";

/** Media elements are handed this address: nothing but an http or https folder. */
function isSoundFolder(value: string): boolean {
  try {
    const { protocol } = new URL(value);
    return protocol === "https:" || protocol === "http:";
  } catch {
    return false;
  }
}

function normalizeSound(value: unknown): AmbientSound | null {
  if (typeof value !== "object" || value === null) return null;
  const { id, name, category, fileName, group, variantLabel } = value as Record<string, unknown>;
  if (!isText(id) || !isText(name) || !isText(fileName)) return null;
  if (!CATEGORIES.includes(category as AmbientCategory)) return null;
  const sound: AmbientSound = { id, name, category: category as AmbientCategory, fileName };
  if (isText(group) && group) sound.group = group;
  if (isText(variantLabel) && variantLabel) sound.variantLabel = variantLabel;
  return sound;
}

/** A fetched or stored document, normalised; null when it is rejected as a whole. */
export function normalizeAmbientManifest(value: unknown): AmbientManifest | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const doc = value as Record<string, unknown>;
  if (typeof doc.version !== "number" || !Number.isFinite(doc.version)) return null;
  if (!isText(doc.baseUrl) || !Array.isArray(doc.sounds)) return null;
  const baseUrl = stripSlashes(doc.baseUrl);
  if (!baseUrl || !isSoundFolder(baseUrl)) return null;
  const manifest: AmbientManifest = {
    version: doc.version,
    baseUrl,
    sounds: doc.sounds.map(normalizeSound).filter((s): s is AmbientSound => s !== null),
  };
  if (isText(doc.updatedAt)) manifest.updatedAt = doc.updatedAt;
  if (typeof doc.maxLayers === "number" && doc.maxLayers > 0) manifest.maxLayers = doc.maxLayers;
  return manifest;
}

/** A stored manifest with at least one sound replaces the built-in catalog. */
export function ambientCatalogFrom(manifest: AmbientManifest | null): AmbientCatalog {
  if (!manifest || manifest.sounds.length === 0) return builtInAmbientCatalog();
  return {
    baseUrl: manifest.baseUrl,
    maxLayers: manifest.maxLayers ?? DEFAULT_MAX_LAYERS,
    sounds: manifest.sounds.map((sound) => ({ ...sound })),
  };
}

/** Without a local file and without a sample server, a sound cannot play at all. */
export function hasSource(sound: AmbientSound, baseUrl: string): boolean {
  return baseUrl !== "" || LOCAL_AMBIENCE_IDS.has(sound.id);
}
