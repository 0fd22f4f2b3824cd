import { mkdtemp, rm } from "node:fs/promises";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { type BrowserContext, chromium, type Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";

const WEB_DIR = resolve(import.meta.dirname, "../..");

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--autoplay-policy=no-user-gesture-required",
];

export interface Harness {
  page: Page;
  /** The dev server's origin, e.g. http://127.0.0.1:41234 */
  origin: string;
  close(): Promise<void>;
}

/**
 * A Vite dev server on a free loopback port and Debian's Chromium with a fresh profile, on a blank
 * page of the server's origin: `page.evaluate` can then `import("/src/...")` our modules (through
 * `window.load`, a plain dynamic import the test transform cannot rewrite).
 */
export async function startHarness(extraArgs: string[] = []): Promise<Harness> {
  const server: ViteDevServer = await createServer({
    configFile: resolve(WEB_DIR, "vite.config.ts"),
    root: WEB_DIR,
    logLevel: "error",
    clearScreen: false,
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false, watch: null },
  });
  let browser: BrowserContext | null = null;
  const profile = await mkdtemp(join(tmpdir(), "hushwave-chromium-"));
  try {
    await server.listen();
    const address = server.httpServer?.address() as AddressInfo | null;
    if (!address) throw new Error("Vite dev server has no address");
    const origin = `http://127.0.0.1:${address.port}`;
    // A persistent context is how playwright takes our own fresh --user-data-dir.
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      args: [...CHROMIUM_ARGS, ...extraArgs],
    });
    const page = browser.pages()[0] ?? (await browser.newPage());
    page.on("pageerror", (error) => console.error("[browser]", error.message));
    await page.route(`${origin}/__blank`, (route) =>
      route.fulfill({ contentType: "text/html", body: "<!doctype html><title>tests</title>" }),
    );
    await page.addInitScript("window.load = (path) => import(path);");
    await page.goto(`${origin}/__blank`);
    const opened = browser;
    return {
      page,
      origin,
      async close() {
        await opened.close();
        await server.close();
        await rm(profile, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await browser?.close();
    await server.close();
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
}

declare global {
  interface Window {
    /** Dynamic import by path, installed by the harness. */
    load<T = unknown>(path: string): Promise<T>;
  }
}
