import { logFailure } from "../log/log-failure";

/**
 * The configuration service that serves the remote manifests, and the fetch they go through.
 * Both are deployment wiring: the base address is empty by default (refresh disabled) and the
 * fetch is installed at start-up (the host's http plug-in), so tests inject their own.
 */

export const MANIFEST_TIMEOUT_MS = 8000;

export interface ManifestFetchOptions {
  /** Aborted when the time-out fires; the implementation must cancel the request then. */
  signal: AbortSignal;
  timeoutMs: number;
}

/**
 * GET `url` with `Accept: application/json` and caching disabled. Resolves with the parsed body
 * of a success response; rejects on a non-success status, a network error or a body that is not JSON.
 */
export type FetchJson = (url: string, options?: ManifestFetchOptions) => Promise<unknown>;

let baseUrl = "";
let installedFetch: FetchJson | null = null;

/** Sets the service's base address; an empty text disables every manifest refresh. */
export function setConfigServiceUrl(url: string): void {
  baseUrl = url.trim().replace(/\/+$/, "");
}

export function getConfigServiceUrl(): string {
  return baseUrl;
}

/** The address of a manifest under "/config/", or "" while the service is not configured. */
export function configManifestUrl(fileName: string): string {
  return baseUrl ? `${baseUrl}/config/${fileName}` : "";
}

export function setManifestFetch(fetchJson: FetchJson | null): void {
  installedFetch = fetchJson;
}

export function getManifestFetch(): FetchJson | null {
  return installedFetch;
}

/**
 * Fetches a manifest document within the time-out. Resolves with the parsed body, or with
 * undefined on any failure: manifest refreshes show the user nothing, they only log.
 */
export async function fetchManifestDocument(
  url: string,
  fetchJson: FetchJson | null = installedFetch,
): Promise<unknown> {
  if (!url || !fetchJson) return undefined;
  const failed = logFailure("[config]", `fetching ${url}`, undefined);
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The race guarantees the 8000 ms bound even if the fetch ignores the signal.
  const timeout = new Promise<undefined>((resolve) => {
    timer = setTimeout(() => {
      controller.abort();
      resolve(undefined);
    }, MANIFEST_TIMEOUT_MS);
  });
  try {
    const request = fetchJson(url, {
      signal: controller.signal,
      timeoutMs: MANIFEST_TIMEOUT_MS,
    }).catch(failed);
    return await Promise.race([request, timeout]);
  } catch (error) {
    return failed(error);
  } finally {
    clearTimeout(timer);
  }
}
