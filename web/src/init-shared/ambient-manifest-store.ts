import {
  configManifestUrl,
  type FetchJson,
  fetchManifestDocument,
  getManifestFetch,
} from "../constants/config-service";
import { logFailure } from "../log/log-failure";
import { defineItem } from "../storage";
import {
  type AmbientCatalog,
  type AmbientManifest,
  ambientCatalogFrom,
  normalizeAmbientManifest,
} from "./ambient-catalog";

// Defined on use, not at load, so this module may be imported before storage is installed.
const manifestItem = () =>
  defineItem<AmbientManifest | null>("local:ambientManifest", { fallback: null });

/** The stored manifest; a stored value that no longer normalises reads as none. */
export async function getStoredAmbientManifest(): Promise<AmbientManifest | null> {
  return normalizeAmbientManifest(await manifestItem().getValue());
}

export async function setStoredAmbientManifest(manifest: AmbientManifest | null): Promise<void> {
  if (manifest === null) await manifestItem().removeValue();
  else await manifestItem().setValue(manifest);
}

export async function getStoredAmbientCatalog(): Promise<AmbientCatalog> {
  return ambientCatalogFrom(await getStoredAmbientManifest());
}

/** Calls back with a freshly built catalog on every change of the stored manifest. */
export function watchAmbientCatalog(callback: (catalog: AmbientCatalog) => void): () => void {
  return manifestItem().watch((value) =>
    callback(ambientCatalogFrom(normalizeAmbientManifest(value))),
  );
}

/** True when a manifest was fetched, accepted and stored; any failure keeps the stored one. */
export async function refreshAmbientManifest(
  fetchJson: FetchJson | null = getManifestFetch(),
): Promise<boolean> {
  const document = await fetchManifestDocument(configManifestUrl("ambient.json"), fetchJson);
  const manifest = normalizeAmbientManifest(document);
  if (!manifest) return false;
  try {
    await setStoredAmbientManifest(manifest);
    return true;
  } catch (error) {
    logFailure("[Ambient]", "storing the ambience manifest")(error);
    return false;
  }
}
