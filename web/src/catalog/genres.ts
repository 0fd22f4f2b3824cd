import type { GenreId } from "./types";

export type { GenreId } from "./types";

/** Genre labels in browsing order. */
export const GENRE_LABELS: Readonly<Record<GenreId, string>> = {
  "lo-fi-hip-hop": "Lo-Fi Hip Hop",
  chillhop: "Chillhop",
  ambient: "Ambient / Study",
  synthwave: "Synthwave",
  "chill-out": "Chill-Out",
  lounge: "Lounge",
  custom: "Custom",
};

export const GENRE_IDS = Object.keys(GENRE_LABELS) as readonly GenreId[];

export function isGenreId(value: unknown): value is GenreId {
  return typeof value === "string" && Object.hasOwn(GENRE_LABELS, value);
}

/** The label of a genre; an id this build does not know is shown as it is. */
export function genreLabel(genre: string): string {
  return isGenreId(genre) ? GENRE_LABELS[genre] : genre;
}
