export type GenreId =
  "lo-fi-hip-hop" | "chillhop" | "ambient" | "synthwave" | "chill-out" | "lounge" | "custom";

export interface Station {
  id: string;
  name: string;
  /** A genre id; a manifest override may set one this build does not know. */
  genre: GenreId | string;
  streamUrl: string;
  /** Carried and overridable; the player does not use it. */
  backupUrl?: string;
  /** Absent for custom stations: never marked "ads", never in the Ad-Free filter. */
  adFree?: boolean;
  source: "builtin" | "custom";
}

export interface StationOverride {
  id: string;
  name?: string;
  genre?: string;
  streamUrl?: string;
  /** An empty text clears the backup stream. */
  backupUrl?: string;
  adFree?: boolean;
  disabled?: boolean;
}

export interface StationManifest {
  version: number;
  updatedAt?: string;
  featuredStationIds?: string[];
  additions: Station[];
  overrides: StationOverride[];
}

export interface StationCatalog {
  stations: Station[];
  featuredStationIds: string[];
}
