import {
  configManifestUrl,
  type FetchJson,
  fetchManifestDocument,
  getManifestFetch,
} from "../constants/config-service";
import { logFailure } from "../log/log-failure";
import { defineItem } from "../storage";
import { buildStationCatalog, normalizeStationManifest } from "./manifest";
import type { StationCatalog, StationManifest } from "./types";

// Defined on use, not at load, so this module may be imported before storage is installed.
const manifestItem = () =>
  defineItem<StationManifest | null>("local:stationManifest", { fallback: null });

/** The stored manifest; a stored value that no longer normalises reads as none. */
export async function getStoredStationManifest(): Promise<StationManifest | null> {
  return normalizeStationManifest(await manifestItem().getValue());
}

/** Stores a manifest (notifying the catalog watchers); null removes the stored one. */
export async function setStoredStationManifest(manifest: StationManifest | null): Promise<void> {
  if (manifest === null) await manifestItem().removeValue();
  else await manifestItem().setValue(manifest);
}

export async function getStoredStationCatalog(): Promise<StationCatalog> {
  return buildStationCatalog(await getStoredStationManifest());
}

/** Calls back with a freshly built catalog on every change of the stored manifest. */
export function watchStationCatalog(callback: (catalog: StationCatalog) => void): () => void {
  return manifestItem().watch((value) => {
    callback(buildStationCatalog(normalizeStationManifest(value)));
  });
}

/** The manifest endpoint, or "" while the configuration service is not set (refresh disabled). */
export function getStationManifestUrl(): string {
  return configManifestUrl("stations.json");
}

/** True when a manifest was fetched, accepted and stored; any failure keeps the stored one. */
export async function refreshStationManifest(
  fetchJson: FetchJson | null = getManifestFetch(),
): Promise<boolean> {
  const document = await fetchManifestDocument(getStationManifestUrl(), fetchJson);
  const manifest = normalizeStationManifest(document);
  if (!manifest) return false;
  try {
    await setStoredStationManifest(manifest);
    return true;
  } catch (error) {
    logFailure("[stations]", "storing the station manifest")(error);
    return false;
  }
}
