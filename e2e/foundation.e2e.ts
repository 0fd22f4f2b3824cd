import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Driver, type HostSession } from "./harness/webdriver";

// The one version the host reports: the CMake project's.
const projectVersion = /project\(hushwave VERSION (\S+)/.exec(
  readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8"),
)?.[1];

describe("the host and its front end", () => {
  let driver: Driver;
  let host: HostSession;
  const dataHome = mkdtempSync(join(tmpdir(), "hushwave-e2e-foundation-"));

  beforeAll(async () => {
    driver = await Driver.start({ dataHome });
    host = await driver.launch();
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
  });

  it("loads the page and its worklets from the embedded files", async () => {
    expect(await host.currentUrl()).toBe("hushwave://app/index.html");
    // The main window mounted from the embedded script and styles.
    const mounted = await host.waitFor<{ children: number; styled: boolean }>(
      "const app = document.getElementById('app'); return app.childElementCount > 0 && { children: app.childElementCount, styled: document.styleSheets.length > 0 };",
    );
    expect(mounted.styled).toBe(true);
    const worklet = await host.run<{ status: number; type: string | null; text: string }>(
      "const r = await fetch('/worklets/output-tap-processor.js'); return { status: r.status, type: r.headers.get('content-type'), text: await r.text() };",
    );
    expect(worklet.status).toBe(200);
    expect(worklet.type).toContain("text/javascript");
    expect(worklet.text).toContain("output-tap-processor");
    const missing = await host.run<string>(
      "try { await fetch('/no-such-file.js'); return 'fetched'; } catch (e) { return 'refused'; }",
    );
    expect(missing).toBe("refused");
  });

  it("round-trips host commands and permitted plug-in commands, and refuses the rest", async () => {
    expect(await host.invoke("is_window_detached")).toBe(false);
    expect(await host.invoke("detach_window")).toBeNull();
    expect(await host.invoke("is_window_detached")).toBe(true);
    await host.invoke("attach_window");
    expect(await host.invoke("is_window_detached")).toBe(false);
    expect(projectVersion).toBeDefined();
    expect(await host.invoke("plugin:app|version")).toBe(projectVersion);
    await expect(host.invoke("plugin:window|set_size", { width: 1 })).rejects.toThrow(
      "Command plugin:window|set_size not allowed by the main window's permissions",
    );
    await expect(host.invoke("plugin:global-shortcut|is_registered")).rejects.toThrow(
      "not allowed",
    );
    await expect(host.invoke("Is_Window_Detached")).rejects.toThrow(
      "Unknown command: Is_Window_Detached",
    );
    await expect(host.invoke("plugin:process|exit", { code: "0" })).rejects.toThrow(
      "invalid args `code` for command `plugin:process|exit`: expected an integer",
    );
  });

  it("keeps web storage across a restart", async () => {
    await host.run("localStorage.setItem('hushwave:volume', '0.25');");
    await host.close();
    host = await driver.launch();
    expect(await host.run("return localStorage.getItem('hushwave:volume');")).toBe("0.25");
  });

  it("lets timers keep their period and audio start while the panel is hidden", async () => {
    await host.close();
    host = await driver.launch([]);
    const result = await host.run<{ visibility: string; ticks: number; state: string }>(`
      let ticks = 0;
      const timer = setInterval(() => ticks++, 50);
      const context = new AudioContext();
      const state = await Promise.race([context.resume().then(() => context.state), new Promise((r) => setTimeout(() => r('resume never settled'), 3000))]);
      await new Promise((r) => setTimeout(r, 2000));
      clearInterval(timer);
      await context.close();
      return { visibility: document.visibilityState, ticks, state };
    `);
    expect(result.visibility).toBe("hidden");
    expect(result.state).toBe("running");
    // 2 s at 50 ms is 40 ticks; throttled hidden pages manage about 2.
    expect(result.ticks).toBeGreaterThanOrEqual(30);
  });
});
