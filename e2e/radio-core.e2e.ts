import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackRadio } from "./harness/loopback-radio";
import { Driver, type HostSession } from "./harness/webdriver";

describe("radio through the host: relay, retries, manifests", () => {
  const radio = new LoopbackRadio();
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    await radio.start();
    radio.manifests.set("/config/stations.json", {
      version: 7,
      additions: [
        {
          id: "loopback-fm",
          name: "Loopback FM",
          genre: "lo-fi-hip-hop",
          streamUrl: `${radio.base}/stream.mp3`,
        },
      ],
    });
    driver = await Driver.start({ env: { HUSHWAVE_CONFIG_URL: radio.base } });
    host = await driver.launch([]);
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
    await radio.stop();
  });

  it("takes a manifest through the host and plays its CORS-less stream through the effect chain", async () => {
    const accepted = await host.run<{ refreshed: boolean; ids: string[] }>(`
      const h = window.__hushwave;
      const refreshed = await h.refreshStationManifest();
      const catalog = await h.getStoredStationCatalog();
      return { refreshed, ids: catalog.stations.map((s) => s.id) };
    `);
    expect(accepted.refreshed).toBe(true);
    expect(accepted.ids).toContain("loopback-fm");

    await host.run(`await window.__hushwave.player.playStation("loopback-fm");`);
    const state = await host.waitFor<{ status: string }>(`
      const s = window.__hushwave.player.getState();
      return s.status === "playing" && s;
    `);
    expect(state.status).toBe("playing");
    // Cross-origin audio without CORS reaches Web Audio as silence; the relay makes it audible.
    const loudest = await host.waitFor<number>(
      "const bands = window.__hushwave.player.getFrequencyBands(16); const max = Math.max(...bands); return max > 0 && max;",
    );
    expect(loudest).toBeGreaterThan(0);
    const streamRequests = radio.requests.filter((r) => r.path === "/stream.mp3");
    expect(streamRequests.length).toBeGreaterThan(0);
    // Only the host's relay fetched it: a page request would carry an Origin.
    expect(streamRequests.every((r) => r.origin === undefined)).toBe(true);
    await host.run("window.__hushwave.player.stop();");
  });

  it("gives up on a dead address after three retries with the user-facing text", async () => {
    const started = Date.now();
    await host.run(`
      const h = window.__hushwave;
      const station = await h.addCustomStation("Dead Air", "http://127.0.0.1:1/dead");
      await h.player.playStation(station.id);
    `);
    const state = await host.waitFor<{ status: string; error: string }>(
      `const s = window.__hushwave.player.getState(); return s.status === "error" && s;`,
      20_000,
    );
    expect(state.error).toBe("Unable to connect to station");
    // 1 + 2 + 4 s of retries before giving up.
    expect(Date.now() - started).toBeGreaterThanOrEqual(6500);
  });

  it("abandons a manifest that answers after 9 s at 8 s and keeps the stored one", async () => {
    radio.manifestDelayMs = 9000;
    radio.manifests.set("/config/stations.json", { version: 8, additions: [] });
    const result = await host.run<{ refreshed: boolean; ms: number; ids: string[] }>(`
      const h = window.__hushwave;
      const t0 = performance.now();
      const refreshed = await h.refreshStationManifest();
      const ms = performance.now() - t0;
      const catalog = await h.getStoredStationCatalog();
      return { refreshed, ms, ids: catalog.stations.map((s) => s.id) };
    `);
    expect(result.refreshed).toBe(false);
    expect(result.ms).toBeGreaterThanOrEqual(7500);
    expect(result.ms).toBeLessThan(9000);
    expect(result.ids).toContain("loopback-fm");
  });
});
