import { GENRE_IDS, GENRE_LABELS, type GenreId } from "../../catalog/genres";
import type { Station } from "../../catalog/types";
import type { PlayerStatus } from "../../player/player-state";

export const SHORTLIST_SIZE = 6;

export type StationFilter = "all" | "ad-free" | "favorites" | "custom" | Exclude<GenreId, "custom">;

export interface FilterChip {
  id: StationFilter;
  label: string;
}

export interface StationSection {
  title: string | null;
  line: string | null;
  stations: Station[];
}

export const FEATURED_SECTION_TITLE = "Featured Stations";
export const FEATURED_SECTION_LINE =
  "Start here if you want the strongest “best with Hushwave” picks.";
export const ALL_SECTION_TITLE = "All Stations";

const favoriteStations = (all: readonly Station[], favorites: readonly string[]) =>
  all.filter((s) => favorites.includes(s.id));

/** "Favorites" shows only while a favourite matches a catalog or custom station. */
export function filterChips(
  catalog: readonly Station[],
  custom: readonly Station[],
  favorites: readonly string[],
): FilterChip[] {
  const chips: FilterChip[] = [
    { id: "all", label: "All" },
    { id: "ad-free", label: "Ad-Free" },
  ];
  if (favoriteStations([...catalog, ...custom], favorites).length > 0) {
    chips.push({ id: "favorites", label: "Favorites" });
  }
  for (const genre of GENRE_IDS) {
    if (genre !== "custom") chips.push({ id: genre, label: GENRE_LABELS[genre] });
  }
  chips.push({ id: "custom", label: "Custom" });
  return chips;
}

/** The list's sections for a filter; an empty result has no sections. */
export function stationSections(
  filter: StationFilter,
  catalog: readonly Station[],
  custom: readonly Station[],
  favorites: readonly string[],
  featuredIds: readonly string[],
): StationSection[] {
  const plain = (stations: Station[]): StationSection[] =>
    stations.length > 0 ? [{ title: null, line: null, stations }] : [];
  switch (filter) {
    case "all": {
      const all = [...catalog, ...custom];
      const featured = featuredIds
        .map((id) => catalog.find((s) => s.id === id))
        .filter((s): s is Station => s !== undefined);
      const rest = all.filter((s) => !featured.includes(s));
      const sections: StationSection[] = [];
      if (featured.length > 0) {
        sections.push({
          title: FEATURED_SECTION_TITLE,
          line: FEATURED_SECTION_LINE,
          stations: featured,
        });
      }
      if (rest.length > 0) sections.push({ title: ALL_SECTION_TITLE, line: null, stations: rest });
      return sections;
    }
    case "ad-free":
      return plain(catalog.filter((s) => s.adFree === true));
    case "favorites":
      return plain(favoriteStations([...catalog, ...custom], favorites));
    case "custom":
      return plain([...custom]);
    default:
      return plain(catalog.filter((s) => s.genre === filter));
  }
}

/** Favourites, then featured, then the rest of the catalog, without repeats, at most six. */
export function shortlist(
  catalog: readonly Station[],
  custom: readonly Station[],
  favorites: readonly string[],
  featuredIds: readonly string[],
): Station[] {
  const picked: Station[] = [];
  const take = (station: Station | undefined) => {
    if (station && picked.length < SHORTLIST_SIZE && !picked.includes(station))
      picked.push(station);
  };
  for (const s of favoriteStations([...catalog, ...custom], favorites)) take(s);
  for (const id of featuredIds) take(catalog.find((s) => s.id === id));
  for (const s of catalog) take(s);
  return picked;
}

/** The station the player card shows: current, else last played, else the catalog's first. */
export function displayStation(
  currentId: string | null,
  lastPlayedId: string | null,
  catalog: readonly Station[],
  custom: readonly Station[],
): Station | null {
  const id = currentId ?? lastPlayedId ?? catalog[0]?.id ?? null;
  if (id === null) return null;
  return catalog.find((s) => s.id === id) ?? custom.find((s) => s.id === id) ?? null;
}

/**
 * Previous (−1) or next (+1) over the catalog, wrapping; custom stations are not stepped through.
 * From a station outside the catalog, next is the first station and previous the last.
 */
export function adjacentStation(
  catalog: readonly Station[],
  displayId: string | null,
  step: -1 | 1,
): Station | null {
  const n = catalog.length;
  if (n === 0) return null;
  const index = catalog.findIndex((s) => s.id === displayId);
  if (index === -1) return (step === 1 ? catalog[0] : catalog[n - 1]) ?? null;
  return catalog[(index + step + n) % n] ?? null;
}

export type RadioRequest =
  { type: "PLAY_RADIO"; stationId: string } | { type: "PAUSE_RADIO" } | { type: "RESUME_RADIO" };

/** The player card's centre button and the play/pause shortcut. */
export function playPauseRequest(
  status: PlayerStatus,
  displayId: string | null,
): RadioRequest | null {
  switch (status) {
    case "idle":
      return displayId ? { type: "PLAY_RADIO", stationId: displayId } : null;
    case "playing":
      return { type: "PAUSE_RADIO" };
    case "paused":
      return { type: "RESUME_RADIO" };
    default:
      return null;
  }
}

/** Choosing a row: pause the current station while it plays, else play the row's station. */
export function rowRequest(
  stationId: string,
  currentId: string | null,
  status: PlayerStatus,
): RadioRequest {
  return stationId === currentId && status === "playing"
    ? { type: "PAUSE_RADIO" }
    : { type: "PLAY_RADIO", stationId };
}

/** Present: removed; absent: appended. */
export function toggleFavorite(favorites: readonly string[], id: string): string[] {
  return favorites.includes(id) ? favorites.filter((f) => f !== id) : [...favorites, id];
}

export const VOLUME_STEP = 0.05;

/** The volume after a shortcut step, kept within 0 to 1 and free of float dust. */
export function stepVolume(volume: number, direction: 1 | -1): number {
  const next = Math.round((volume + direction * VOLUME_STEP) * 100) / 100;
  return Math.min(1, Math.max(0, next));
}
