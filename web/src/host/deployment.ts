import { setConfigServiceUrl, setManifestFetch } from "../constants/config-service";
import { hostFetchJson } from "./http";

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

export interface DeploymentSettings {
  configServiceUrl: string;
  sampleServerUrl: string;
  updateEndpoint: string;
  modelCheckpointUrl: string;
}

/** Asks the host where its services are and routes manifest fetches through it. */
export async function installDeploymentSettings(
  invoke: Invoke,
): Promise<DeploymentSettings | null> {
  try {
    const settings = await invoke<DeploymentSettings>("get_deployment_settings");
    setConfigServiceUrl(settings.configServiceUrl);
    setManifestFetch(hostFetchJson(invoke));
    return settings;
  } catch (error) {
    // Without a host (tests, a plain browser) every remote feature stays off.
    console.warn("[app] deployment settings unavailable:", error);
    return null;
  }
}
