import { type ChildProcess, spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

/** The host under test; HUSHWAVE_E2E_BINARY points the suite at another build of it. */
export const HOST_BINARY =
  process.env.HUSHWAVE_E2E_BINARY ?? resolve(import.meta.dirname, "../../build/hushwave");

async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => done(typeof address === "object" && address ? address.port : 0));
    });
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface WireReply {
  value: unknown;
}

class WebDriverError extends Error {}

async function wire(url: string, method: string, body?: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = (await response.json()) as WireReply;
  const value = reply.value as { error?: string; message?: string } | null;
  if (!response.ok || (value && typeof value === "object" && "error" in value && value.error)) {
    throw new WebDriverError(
      `${method} ${url}: ${value?.error ?? response.status} ${value?.message ?? ""}`,
    );
  }
  return reply.value;
}

/** One running Hushwave host under WebKitWebDriver. */
export class HostSession {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private url(path: string): string {
    return `${this.base}/session/${this.id}${path}`;
  }

  /** Runs `body` in the page as an async function; its resolved value comes back (JSON). */
  async run<T>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const __done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => __done({ ok: true, value }), (error) => __done({ ok: false, error: String(error && error.message || error) }));`;
    const result = (await wire(this.url("/execute/async"), "POST", { script, args })) as {
      ok: boolean;
      value?: T;
      error?: string;
    };
    if (!result.ok) throw new Error(result.error);
    return result.value as T;
  }

  /** A host command through the page's bridge: resolves with its value, rejects with its text. */
  invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.run<T>(
      "const reply = await window.webkit.messageHandlers.ipc.postMessage({ cmd: args[0], args: args[1] }); return JSON.parse(reply);",
      name,
      args,
    );
  }

  /** How long `run` may take before the driver gives up on it (the driver's default is 30 s). */
  async setScriptTimeout(ms: number): Promise<void> {
    await wire(this.url("/timeouts"), "POST", { script: ms });
  }

  /** Hands a local file to the file input matched by `css`, as the file chooser would. */
  async chooseFile(css: string, path: string): Promise<void> {
    const found = (await wire(this.url("/element"), "POST", {
      using: "css selector",
      value: css,
    })) as Record<string, string>;
    const element = Object.values(found)[0];
    await wire(this.url(`/element/${element}/value`), "POST", { text: path });
  }

  async currentUrl(): Promise<string> {
    return (await wire(this.url("/url"), "GET")) as string;
  }

  async screenshotPng(): Promise<Buffer> {
    return Buffer.from((await wire(this.url("/screenshot"), "GET")) as string, "base64");
  }

  async waitFor<T>(body: string, timeoutMs = 15_000): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    let last: unknown;
    while (Date.now() < deadline) {
      try {
        last = await this.run<T>(body);
        if (last) return last as T;
      } catch (error) {
        last = error;
      }
      await sleep(200);
    }
    throw new Error(`timed out waiting for: ${body} (last: ${String(last)})`);
  }

  async close(): Promise<void> {
    // The driver ends the host process with the session; its answer about the window is moot.
    await wire(`${this.base}/session/${this.id}`, "DELETE").catch(() => {});
  }
}

export interface DriverOptions {
  /** Extra environment for the host (the driver passes its own environment on). */
  env?: Record<string, string>;
  /** Keep web storage between sessions by reusing one data home. */
  dataHome?: string;
}

/** WebKitWebDriver on a free loopback port, launching build/hushwave --automation. */
export class Driver {
  private constructor(
    private readonly process: ChildProcess,
    private readonly base: string,
  ) {}

  static async start(options: DriverOptions = {}): Promise<Driver> {
    const port = await freePort();
    const dataHome = options.dataHome ?? mkdtempSync(join(tmpdir(), "hushwave-e2e-"));
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, ...options.env },
      stdio: ["ignore", "inherit", "inherit"],
    });
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100; i++) {
      try {
        const status = (await wire(`${base}/status`, "GET")) as { ready?: boolean };
        if (status.ready !== false) return new Driver(child, base);
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    child.kill();
    throw new Error("WebKitWebDriver did not start");
  }

  async launch(args: string[] = ["--show"]): Promise<HostSession> {
    const value = (await wire(`${this.base}/session`, "POST", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: HOST_BINARY, args: ["--automation", ...args] },
        },
      },
    })) as { sessionId: string };
    const session = new HostSession(this.base, value.sessionId);
    // The app installs its automation hooks once it has mounted: then it is ready to drive.
    await session.waitFor("return document.readyState === 'complete' && !!window.__hushwave;");
    return session;
  }

  async stop(): Promise<void> {
    this.process.kill();
    await new Promise((r) => this.process.once("exit", r));
  }
}
