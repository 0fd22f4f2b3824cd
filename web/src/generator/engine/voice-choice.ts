import { defaultKitOf, isDrumKitId, kitForSeed } from "../drum-kits";
import { bassTonesOf, type InstrumentId, keyTonesOf } from "../instruments";
import type { Pattern } from "../pattern-types";
import { LOCAL_SAMPLE_BASE } from "../sample-library";

/** A sampled instrument not loaded by then is replaced by its synthesiser. */
export const INSTRUMENT_GIVE_UP_MS = 8000;
/** A kit not loaded by then leaves the drums silent. */
export const KIT_GIVE_UP_MS = 8000;

export interface KeyChoice {
  /** Key tone id the engine reports. */
  id: string;
  instrument: InstrumentId;
}

/** Melody and chords share the choice: always piano in simple mode. */
export function keyToneFor(
  pattern: Pick<Pattern, "genre" | "simple" | "keyToneOffset">,
): KeyChoice {
  if (pattern.simple) return { id: "piano", instrument: "piano" };
  const tones = keyTonesOf(pattern.genre);
  const count = tones.length;
  const offset = Math.trunc(pattern.keyToneOffset) || 0;
  const tone = tones[((offset % count) + count) % count] ?? tones[0];
  return tone ? { id: tone.id, instrument: tone.instrument } : { id: "piano", instrument: "piano" };
}

export function bassToneFor(
  pattern: Pick<Pattern, "genre" | "bassToneId" | "bassToneOffset">,
): string {
  if (pattern.bassToneId) return pattern.bassToneId;
  const tones = bassTonesOf(pattern.genre);
  const count = tones.length;
  const offset = Math.trunc(pattern.bassToneOffset ?? 0) || 0;
  return (tones[((offset % count) + count) % count] ?? tones[0])?.id ?? "bass-electric";
}

export function drumKitFor(
  pattern: Pick<Pattern, "genre" | "simple" | "seed" | "drumKitId" | "drumKitOffset">,
): string {
  const { drumKitId, drumKitOffset, genre, seed } = pattern;
  if (drumKitId && drumKitId !== "default" && isDrumKitId(drumKitId)) return drumKitId;
  if (pattern.simple && !drumKitOffset) return defaultKitOf(genre);
  return kitForSeed(seed, genre, drumKitOffset || 0);
}

/**
 * Whether an instrument's recordings are worth fetching from a base. The app's own library holds
 * no instrument recordings, so there the synthesisers play at once instead of after failed loads.
 */
export function instrumentHasSamples(base: string): boolean {
  const root = base.trim() || LOCAL_SAMPLE_BASE;
  return (root.endsWith("/") ? root : `${root}/`) !== LOCAL_SAMPLE_BASE;
}

/** Only the electric bass has recordings; every other tone is a synthesiser preset. */
export const bassUsesSamples = (toneId: string): boolean => toneId === "bass-electric";

/** A promise that rejects after `ms` unless the work settles first. */
export function withDeadline<T>(work: Promise<T>, ms: number, what: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} not loaded after ${ms} ms`)), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
