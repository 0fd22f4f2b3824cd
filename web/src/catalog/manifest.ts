import { ALL_STATIONS, DEFAULT_FEATURED_STATION_IDS } from "./built-in-stations";
import { isGenreId } from "./genres";
import type { Station, StationCatalog, StationManifest, StationOverride } from "./types";

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const isText = (value: unknown): value is string => typeof value === "string";

const isNonEmptyText = (value: unknown): value is string => isText(value) && value !== "";

/**
 * The player hands stream addresses to the media element and the host's relay; a manifest must
 * not be able to point them at anything but an http or https stream.
 */
export function isStreamAddress(value: unknown): value is string {
  if (!isText(value)) return false;
  try {
    const { protocol } = new URL(value);
    return protocol === "https:" || protocol === "http:";
  } catch {
    return false;
  }
}

function normalizeAddition(value: unknown): Station | null {
  if (!isObject(value)) return null;
  const { id, name, genre, streamUrl, backupUrl, adFree } = value;
  if (!isText(id) || !isText(name) || !isGenreId(genre) || !isStreamAddress(streamUrl)) return null;
  // Every catalog station is "builtin"; "custom" belongs to the user's own stations only.
  const station: Station = { id, name, genre, streamUrl, source: "builtin" };
  if (isStreamAddress(backupUrl)) station.backupUrl = backupUrl;
  if (typeof adFree === "boolean") station.adFree = adFree;
  return station;
}

function normalizeOverride(value: unknown): StationOverride | null {
  if (!isObject(value) || !isText(value.id)) return null;
  const override: StationOverride = { id: value.id };
  if (isNonEmptyText(value.name)) override.name = value.name;
  if (isNonEmptyText(value.genre)) override.genre = value.genre;
  if (isStreamAddress(value.streamUrl)) override.streamUrl = value.streamUrl;
  if (value.backupUrl === "" || isStreamAddress(value.backupUrl)) {
    override.backupUrl = value.backupUrl;
  }
  if (typeof value.adFree === "boolean") override.adFree = value.adFree;
  if (value.disabled === true) override.disabled = true;
  return override;
}

function keepValid<T>(list: unknown, normalizeOne: (value: unknown) => T | null): T[] {
  if (!Array.isArray(list)) return [];
  const kept: T[] = [];
  for (const element of list) {
    const normalized = normalizeOne(element);
    if (normalized) kept.push(normalized);
  }
  return kept;
}

/** Any parsed JSON in; a manifest reduced to its valid parts, or null when it has no numeric version. */
export function normalizeStationManifest(value: unknown): StationManifest | null {
  if (!isObject(value)) return null;
  if (typeof value.version !== "number" || !Number.isFinite(value.version)) return null;
  const manifest: StationManifest = {
    version: value.version,
    additions: keepValid(value.additions, normalizeAddition),
    overrides: keepValid(value.overrides, normalizeOverride),
  };
  if (isText(value.updatedAt)) manifest.updatedAt = value.updatedAt;
  if (Array.isArray(value.featuredStationIds)) {
    manifest.featuredStationIds = value.featuredStationIds.filter(isText);
  }
  return manifest;
}

function applyOverride(station: Station, override: StationOverride): Station {
  const next = { ...station };
  if (override.name) next.name = override.name;
  if (override.genre) next.genre = override.genre;
  if (override.streamUrl) next.streamUrl = override.streamUrl;
  if (override.backupUrl !== undefined) {
    if (override.backupUrl) next.backupUrl = override.backupUrl;
    else delete next.backupUrl;
  }
  if (override.adFree !== undefined) next.adFree = override.adFree;
  return next;
}

/** The built-in stations amended by a normalised manifest (or none). */
export function buildStationCatalog(manifest: StationManifest | null): StationCatalog {
  const byId = new Map<string, Station>();
  for (const station of ALL_STATIONS) byId.set(station.id, { ...station });
  // Map.set on an existing key keeps its position: additions replace in place.
  for (const addition of manifest?.additions ?? []) byId.set(addition.id, { ...addition });
  for (const override of manifest?.overrides ?? []) {
    const current = byId.get(override.id);
    if (!current) continue;
    if (override.disabled) byId.delete(override.id);
    else byId.set(override.id, applyOverride(current, override));
  }
  const stations = [...byId.values()];
  const wanted = manifest?.featuredStationIds ?? DEFAULT_FEATURED_STATION_IDS;
  return {
    stations,
    // Unknown ids are dropped, and a repeated id would list one station twice.
    featuredStationIds: [...new Set(wanted)].filter((id) => byId.has(id)),
  };
}

export function getDefaultStationCatalog(): StationCatalog {
  return buildStationCatalog(null);
}

/** The first station with that id in `stations`, else in `more`, else undefined. */
export function getStationByIdFromStations(
  stations: readonly Station[],
  id: string,
  more: readonly Station[] = [],
): Station | undefined {
  return stations.find((s) => s.id === id) ?? more.find((s) => s.id === id);
}

export function getStationsByGenreFromStations(
  stations: readonly Station[],
  genre: string,
): Station[] {
  return stations.filter((s) => s.genre === genre);
}

/** The stations named by `ids`, in that order; ids that match none are skipped. */
export function getFeaturedStationsFromStations(
  stations: readonly Station[],
  ids: readonly string[] = DEFAULT_FEATURED_STATION_IDS,
): Station[] {
  const found: Station[] = [];
  for (const id of ids) {
    const station = stations.find((s) => s.id === id);
    if (station) found.push(station);
  }
  return found;
}
