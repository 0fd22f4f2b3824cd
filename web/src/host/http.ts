import type { FetchJson } from "../constants/config-service";

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

interface HostResponse {
  status: number;
  ok: boolean;
  body: string;
}

/**
 * Manifests come through the host's http plug-in: it enforces the scope and the time-out, and
 * needs no CORS from the configuration service.
 */
export function hostFetchJson(invoke: Invoke): FetchJson {
  return async (url) => {
    const response = await invoke<HostResponse>("plugin:http|fetch", {
      url,
      method: "GET",
      headers: { Accept: "application/json", "Cache-Control": "no-cache" },
    });
    if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
    return JSON.parse(response.body) as unknown;
  };
}
