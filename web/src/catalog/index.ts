export { ALL_STATIONS, DEFAULT_FEATURED_STATION_IDS } from "./built-in-stations";
export { GENRE_IDS, GENRE_LABELS, genreLabel, isGenreId } from "./genres";
export {
  buildStationCatalog,
  getDefaultStationCatalog,
  getFeaturedStationsFromStations,
  getStationByIdFromStations,
  getStationsByGenreFromStations,
  isStreamAddress,
  normalizeStationManifest,
} from "./manifest";
export {
  getStationManifestUrl,
  getStoredStationCatalog,
  getStoredStationManifest,
  refreshStationManifest,
  setStoredStationManifest,
  watchStationCatalog,
} from "./stored-catalog";
export type { GenreId, Station, StationCatalog, StationManifest, StationOverride } from "./types";
