import {
  configManifestUrl,
  type FetchJson,
  fetchManifestDocument,
  getManifestFetch,
} from "../constants/config-service";
import { logFailure } from "../log/log-failure";
import { defineItem } from "../storage";
import {
  mergeTemplates,
  normalizeTemplateManifest,
  type TemplateList,
  type TemplateManifest,
} from "./template-manifest";

// Defined on use, not at load, so this module may be imported before storage is installed.
const manifestItem = () =>
  defineItem<TemplateManifest | null>("local:genTemplateManifest", { fallback: null });

export const getTemplateManifestUrl = (): string => configManifestUrl("gen-templates.json");

export async function getStoredTemplateManifest(): Promise<TemplateManifest | null> {
  return normalizeTemplateManifest(await manifestItem().getValue());
}

/** The built-in templates merged with the stored manifest. */
export async function loadTemplates(): Promise<TemplateList> {
  return mergeTemplates(await getStoredTemplateManifest());
}

/** Calls back with a freshly merged list whenever the stored manifest changes. */
export function watchTemplates(listener: (list: TemplateList) => void): () => void {
  return manifestItem().watch((value) =>
    listener(mergeTemplates(normalizeTemplateManifest(value))),
  );
}

/** True when a manifest was fetched, accepted and stored; any failure keeps the stored one. */
export async function refreshTemplateManifest(
  fetchJson: FetchJson | null = getManifestFetch(),
): Promise<boolean> {
  const url = getTemplateManifestUrl();
  const manifest = normalizeTemplateManifest(await fetchManifestDocument(url, fetchJson));
  if (!manifest) return false;
  try {
    await manifestItem().setValue(manifest);
    return true;
  } catch (error) {
    logFailure("[generator]", `storing the manifest of ${url}`)(error);
    return false;
  }
}
