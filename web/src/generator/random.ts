/** A generator of numbers in [0, 1); each call advances it. */
export type Random = () => number;

/** Mulberry32 over the seed's lower 32 bits. */
export function seededRandom(seed: number): Random {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** 32-bit FNV-1a over the text's UTF-16 code units. */
export function fnv1a(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return hash >>> 0;
}

/**
 * An independent stream for one purpose: adding or removing a draw in one part of a build never
 * shifts the numbers another part sees.
 */
export function streamRandom(seed: number, label: string): Random {
  return seededRandom((seed ^ fnv1a(label)) >>> 0);
}

/** list[floor(random() · length)]; a draw is made even for a list of one. */
export function pick<T>(list: readonly T[], random: Random): T {
  const value = list[Math.floor(random() * list.length)];
  if (value === undefined) throw new Error("pick from an empty list");
  return value;
}

/** Mixing constants of the seed hash, one per choice a template makes from a seed. */
export const SEED_MIX = {
  bpm: 1831565813,
  keyTone: 1367130551,
  bassTone: 461845907,
  drumKit: 2246822507,
  chord: 3266489909,
  melody: 668265263,
  groove: 374761393,
  bassPattern: 2654435769,
} as const;

/** A stateless hash of (seed, constant) into 0..n−1; 0 when n ≤ 0. */
export function seedHash(seed: number, n: number, mix: number): number {
  if (!(n > 0)) return 0;
  let a = (seed ^ mix) >>> 0;
  a = (a ^ (a >>> 16)) >>> 0;
  a = Math.imul(a, 2146121005) >>> 0;
  a = (a ^ (a >>> 15)) >>> 0;
  a = Math.imul(a, 2221713035) >>> 0;
  a = (a ^ (a >>> 16)) >>> 0;
  return a % Math.floor(n);
}

/** The element the seed hash chooses, or undefined for an empty list. */
export function chooseBySeed<T>(list: readonly T[], seed: number, mix: number): T | undefined {
  return list.length === 0 ? undefined : list[seedHash(seed, list.length, mix)];
}

/** Modulo that stays non-negative for negative offsets. */
export const wrapIndex = (index: number, length: number): number =>
  ((index % length) + length) % length;
