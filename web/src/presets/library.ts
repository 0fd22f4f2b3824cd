import {
  configManifestUrl,
  type FetchJson,
  fetchManifestDocument,
  getManifestFetch,
} from "../constants/config-service";
import { logFailure } from "../log/log-failure";
import { defineItem } from "../storage";
import {
  mergePresetLibrary,
  normalizePackManifest,
  normalizePresetManifest,
  type PresetLibrary,
  type PresetManifest,
  type PresetPack,
  type PresetPackManifest,
  packsFromManifest,
} from "./manifests";

// Defined on use, not at load, so this module may be imported before storage is installed.
const presetManifestItem = () =>
  defineItem<PresetManifest | null>("local:presetManifest", { fallback: null });
const packManifestItem = () =>
  defineItem<PresetPackManifest | null>("local:presetPackManifest", { fallback: null });

export interface PackList {
  packs: PresetPack[];
  featuredPacks: PresetPack[];
}

export async function getStoredPresetManifest(): Promise<PresetManifest | null> {
  return normalizePresetManifest(await presetManifestItem().getValue());
}

/** Stores a preset manifest (watchers get the new library); null removes it. */
export async function setStoredPresetManifest(manifest: PresetManifest | null): Promise<void> {
  if (manifest === null) await presetManifestItem().removeValue();
  else await presetManifestItem().setValue(manifest);
}

export async function getStoredPackManifest(): Promise<PresetPackManifest | null> {
  return normalizePackManifest(await packManifestItem().getValue());
}

export async function setStoredPackManifest(manifest: PresetPackManifest | null): Promise<void> {
  if (manifest === null) await packManifestItem().removeValue();
  else await packManifestItem().setValue(manifest);
}

/** The built-in presets merged with the stored preset manifest. */
export async function loadPresetLibrary(): Promise<PresetLibrary> {
  return mergePresetLibrary(await getStoredPresetManifest());
}

export function watchPresetLibrary(listener: (library: PresetLibrary) => void): () => void {
  return presetManifestItem().watch((value) =>
    listener(mergePresetLibrary(normalizePresetManifest(value))),
  );
}

export async function loadPacks(): Promise<PackList> {
  return packsFromManifest(await getStoredPackManifest());
}

export function watchPacks(listener: (packs: PackList) => void): () => void {
  return packManifestItem().watch((value) =>
    listener(packsFromManifest(normalizePackManifest(value))),
  );
}

export const getPresetManifestUrl = (): string => configManifestUrl("presets.json");
export const getPackManifestUrl = (): string => configManifestUrl("preset-packs.json");

async function refresh<T>(
  url: string,
  fetchJson: FetchJson | null,
  accept: (value: unknown) => T | null,
  store: (manifest: T) => Promise<void>,
): Promise<boolean> {
  const manifest = accept(await fetchManifestDocument(url, fetchJson));
  if (!manifest) return false;
  try {
    await store(manifest);
    return true;
  } catch (error) {
    logFailure("[presets]", `storing the manifest of ${url}`)(error);
    return false;
  }
}

/** True when a preset manifest was fetched, accepted and stored; never throws. */
export function refreshPresetManifest(
  fetchJson: FetchJson | null = getManifestFetch(),
): Promise<boolean> {
  return refresh(
    getPresetManifestUrl(),
    fetchJson,
    normalizePresetManifest,
    setStoredPresetManifest,
  );
}

/** True when a pack manifest was fetched, accepted and stored; never throws. */
export function refreshPackManifest(
  fetchJson: FetchJson | null = getManifestFetch(),
): Promise<boolean> {
  return refresh(getPackManifestUrl(), fetchJson, normalizePackManifest, setStoredPackManifest);
}
