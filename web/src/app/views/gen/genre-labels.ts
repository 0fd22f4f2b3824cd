import type { GenreId } from "../../../generator/pattern-types";

export const GEN_GENRE_LABELS: Readonly<Record<GenreId, string>> = {
  "lofi-hiphop": "Lo-Fi Hip Hop",
  chillhop: "Chillhop",
  "jazz-cafe": "Jazz Cafe",
  vaporwave: "Vaporwave",
  "coffee-house": "Coffee House",
};
