import { defineItem } from "../storage";
import { type GenState, normalizeGenState } from "./gen-state";
import { type InstrumentInfo, normalizeInstrumentInfo } from "./instruments";
import { resolveTemplate } from "./templates";

export const MAX_SAVED_SEEDS = 50;
const ID_PREFIX = "gen-seed-";

/** A generator state kept under a name, to be played again. */
export interface SavedSeed extends GenState {
  /** Template name, a blank and the seed. */
  name: string;
  notes: string;
  instrumentInfo: InstrumentInfo | null;
  id: string;
  createdAt: number;
  lastPlayedAt: number | null;
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

/** A stored element completed; one that is not a record at all is dropped. */
function normalizeSavedSeed(value: unknown): SavedSeed | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const state = normalizeGenState(v, 0);
  const createdAt = isNumber(v.createdAt) ? v.createdAt : 0;
  return {
    ...state,
    name:
      typeof v.name === "string"
        ? v.name
        : `${resolveTemplate(state.templateId, state.genre).name} ${state.seed}`,
    notes: typeof v.notes === "string" ? v.notes : "",
    instrumentInfo: normalizeInstrumentInfo(v.instrumentInfo),
    id: typeof v.id === "string" ? v.id : `${ID_PREFIX}${createdAt}`,
    createdAt,
    lastPlayedAt: isNumber(v.lastPlayedAt) ? v.lastPlayedAt : null,
  };
}

// Defined on use, not at load, so this module may be imported before storage is installed.
const seedsItem = () => defineItem<unknown>("local:savedGenSeeds", { fallback: [] });

/** In stored order: newest save first. */
async function storedSeeds(): Promise<SavedSeed[]> {
  const list = await seedsItem().getValue();
  if (!Array.isArray(list)) return [];
  return list.map(normalizeSavedSeed).filter((s): s is SavedSeed => s !== null);
}

const lastUse = (seed: SavedSeed) => seed.lastPlayedAt ?? seed.createdAt;

/** Most recently played (or, never played, saved) first. */
const byRecentUse = (seeds: SavedSeed[]): SavedSeed[] =>
  [...seeds].sort((a, b) => lastUse(b) - lastUse(a));

export async function listSavedSeeds(): Promise<SavedSeed[]> {
  return byRecentUse(await storedSeeds());
}

export function watchSavedSeeds(listener: (seeds: SavedSeed[]) => void): () => void {
  return seedsItem().watch((value) => {
    const list = Array.isArray(value) ? value : [];
    listener(byRecentUse(list.map(normalizeSavedSeed).filter((s): s is SavedSeed => s !== null)));
  });
}

/** Keeps the state under its template's name; the oldest save beyond fifty is dropped. */
export async function saveSeed(
  state: GenState,
  instrumentInfo: InstrumentInfo | null,
  now: number = Date.now(),
): Promise<SavedSeed> {
  const current = await storedSeeds();
  // Two saves within one millisecond would otherwise share an id.
  let createdAt = now;
  while (current.some((s) => s.id === ID_PREFIX + createdAt)) createdAt += 1;
  const saved = normalizeSavedSeed({
    ...state,
    name: `${resolveTemplate(state.templateId, state.genre).name} ${state.seed}`,
    notes: "",
    instrumentInfo,
    id: `${ID_PREFIX}${createdAt}`,
    createdAt,
    lastPlayedAt: null,
  }) as SavedSeed;
  await seedsItem().setValue([saved, ...current].slice(0, MAX_SAVED_SEEDS));
  return saved;
}

export async function deleteSavedSeed(id: string): Promise<void> {
  const current = await storedSeeds();
  await seedsItem().setValue(current.filter((s) => s.id !== id));
}

export async function markSeedPlayed(id: string, now: number = Date.now()): Promise<void> {
  const current = await storedSeeds();
  await seedsItem().setValue(current.map((s) => (s.id === id ? { ...s, lastPlayedAt: now } : s)));
}
