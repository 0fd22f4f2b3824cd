import { afterEach, describe, expect, it } from "vitest";
import {
  configManifestUrl,
  getManifestFetch,
  setConfigServiceUrl,
  setManifestFetch,
} from "../../src/constants/config-service";
import { installDeploymentSettings } from "../../src/host/deployment";
import { FakeHost } from "../../src/host/fake-host";

describe("manifest fetches through the host", () => {
  afterEach(() => {
    setConfigServiceUrl("");
    setManifestFetch(null);
  });

  it("takes the service address from the host and parses a successful body", async () => {
    const host = new FakeHost({
      get_deployment_settings: () => ({
        configServiceUrl: "https://config.example/",
        sampleServerUrl: "",
        updateEndpoint: "",
      }),
      "plugin:http|fetch": (args) =>
        args.url === "https://config.example/config/stations.json"
          ? { status: 200, ok: true, headers: {}, body: '{"version":3}' }
          : { status: 404, ok: false, headers: {}, body: "missing" },
    });
    await installDeploymentSettings((name, args) => host.invoke(name, args));
    expect(configManifestUrl("stations.json")).toBe("https://config.example/config/stations.json");
    const fetchJson = getManifestFetch();
    expect(await fetchJson?.(configManifestUrl("stations.json"))).toEqual({ version: 3 });
    await expect(fetchJson?.("https://config.example/config/none.json")).rejects.toThrow(
      "HTTP 404",
    );
    expect(host.calls.at(-1)?.args).toMatchObject({
      method: "GET",
      headers: { Accept: "application/json" },
    });
  });

  it("leaves every refresh off without a host", async () => {
    const host = new FakeHost();
    const warn = console.warn;
    console.warn = () => {};
    expect(await installDeploymentSettings((name, args) => host.invoke(name, args))).toBeNull();
    console.warn = warn;
    expect(configManifestUrl("stations.json")).toBe("");
  });
});
