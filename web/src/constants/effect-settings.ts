export type ReverbProfile = "studio" | "room" | "hall" | "spring" | "cassette";

export interface EffectEntry {
  enabled: boolean;
  intensity: number;
}

export interface ReverbEntry extends EffectEntry {
  /** Passed through normalisation unchecked; the reverb unit decides what an unknown name does. */
  profile: ReverbProfile | string;
}

export interface EqualizerBand {
  freq: number;
  gain: number;
  q: number;
}

export interface EqualizerEntry {
  enabled: boolean;
  bands: EqualizerBand[];
}

export interface EffectSettings {
  lowPass: EffectEntry;
  highPass: EffectEntry;
  tapeSaturation: EffectEntry;
  reverb: ReverbEntry;
  bitcrusher: EffectEntry;
  chorus: EffectEntry;
  vinylCrackle: EffectEntry;
  pitchWobble: EffectEntry;
  stereoDrift: EffectEntry;
  dropout: EffectEntry;
  slowdown: EffectEntry;
  vocalCut: EffectEntry;
  equalizer: EqualizerEntry;
}

export type SimpleEffectKey = Exclude<keyof EffectSettings, "reverb" | "equalizer">;
export type EffectKey = Exclude<keyof EffectSettings, "equalizer">;

export const REVERB_PROFILES: readonly ReverbProfile[] = [
  "studio",
  "room",
  "hall",
  "spring",
  "cassette",
];

export const DEFAULT_EQ_BANDS: readonly Readonly<EqualizerBand>[] = [
  { freq: 90, gain: 0, q: 0.9 },
  { freq: 250, gain: 0, q: 1 },
  { freq: 1000, gain: 0, q: 1 },
  { freq: 3500, gain: 0, q: 1.1 },
  { freq: 9000, gain: 0, q: 0.8 },
];

/**
 * The twelve effect entries in the record's order (also the effects panel's), with their default
 * intensities. The audio chain runs in an order of its own, declared in the effect registry.
 */
const EFFECT_DEFAULTS: readonly (readonly [EffectKey, number])[] = [
  ["lowPass", 60],
  ["highPass", 30],
  ["tapeSaturation", 40],
  ["reverb", 50],
  ["bitcrusher", 40],
  ["chorus", 35],
  ["vinylCrackle", 50],
  ["pitchWobble", 40],
  ["stereoDrift", 30],
  ["dropout", 20],
  ["slowdown", 30],
  ["vocalCut", 50],
];

export const EFFECT_KEYS: readonly EffectKey[] = EFFECT_DEFAULTS.map(([key]) => key);

function buildDefaults(): EffectSettings {
  const record: Record<string, unknown> = {};
  for (const [key, intensity] of EFFECT_DEFAULTS) {
    record[key] =
      key === "reverb"
        ? { enabled: false, intensity, profile: "room" }
        : { enabled: false, intensity };
  }
  record.equalizer = { enabled: false, bands: DEFAULT_EQ_BANDS.map((band) => ({ ...band })) };
  return record as unknown as EffectSettings;
}

const DEFAULTS: EffectSettings = buildDefaults();

/** A fresh copy of the default record. */
export function defaultEffectSettings(): EffectSettings {
  return clone(DEFAULTS);
}

export const clone = <T>(record: T): T => JSON.parse(JSON.stringify(record)) as T;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// Arrays are objects to the record's JSON readers too: only null and non-objects count as absent.
const isRecordLike = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null;

const clamp = (value: number, min: number, max: number): number =>
  Math.min(max, Math.max(min, value));

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && !Number.isNaN(value);

function normalizeEqualizer(input: unknown): EqualizerEntry {
  if (input === undefined || input === null || input === false) return clone(DEFAULTS.equalizer);
  const source = isRecordLike(input) ? input : {};
  const bandsIn = Array.isArray(source.bands) ? source.bands : null;
  const bands = DEFAULT_EQ_BANDS.map((band, index) => {
    const given: unknown = bandsIn?.[index];
    const b = isRecordLike(given) ? given : {};
    return {
      freq: band.freq,
      gain: isNumber(b.gain) ? clamp(b.gain, -12, 12) : band.gain,
      q: isNumber(b.q) ? clamp(b.q, 0.1, 10) : band.q,
    };
  });
  return { enabled: typeof source.enabled === "boolean" ? source.enabled : false, bands };
}

/** Any value in, a complete clamped record out; never throws. */
export function normalize(input: unknown): EffectSettings {
  if (!isObject(input)) return defaultEffectSettings();
  const result: Record<string, unknown> = {};
  for (const key of EFFECT_KEYS) {
    const fallback = DEFAULTS[key] as EffectEntry & { profile?: string };
    const given = input[key];
    if (!isRecordLike(given)) {
      result[key] = { ...fallback };
      continue;
    }
    const entry: Record<string, unknown> = {
      enabled: typeof given.enabled === "boolean" ? given.enabled : fallback.enabled,
      intensity: isNumber(given.intensity) ? clamp(given.intensity, 0, 100) : fallback.intensity,
    };
    if (key === "reverb") entry.profile = given.profile !== undefined ? given.profile : "room";
    result[key] = entry;
  }
  result.equalizer = normalizeEqualizer(input.equalizer);
  return result as unknown as EffectSettings;
}

/** The effects power switch: every entry off, everything else kept. */
export function allOff(record: unknown): EffectSettings {
  const normalized = normalize(record);
  for (const key of EFFECT_KEYS) normalized[key].enabled = false;
  normalized.equalizer.enabled = false;
  return normalized;
}

export type TimeSlot = "morning" | "afternoon" | "evening" | "late-night";

export function timeSlotForHour(hour: number): TimeSlot {
  if (hour >= 6 && hour <= 11) return "morning";
  if (hour >= 12 && hour <= 17) return "afternoon";
  if (hour >= 18 && hour <= 22) return "evening";
  return "late-night";
}

export function currentTimeSlot(now: Date = new Date()): TimeSlot {
  return timeSlotForHour(now.getHours());
}
