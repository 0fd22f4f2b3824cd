import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Driver, type HostSession } from "./harness/webdriver";

interface RouteAnswer {
  status: number;
  type: string | null;
  text: string;
  bytes: number[];
}

// Posts from the page; the answer's bytes and text both come back so errors read clearly.
const POST = `
  const [path, body, method] = args;
  const response = await fetch(path, { method: method ?? 'POST', body: method === 'GET' ? undefined : new Uint8Array(body) });
  const bytes = [...new Uint8Array(await response.arrayBuffer())];
  return { status: response.status, type: response.headers.get('content-type'), text: new TextDecoder().decode(new Uint8Array(bytes)), bytes };
`;

describe("host events and binary routes in the real web view", () => {
  let driver: Driver;
  let host: HostSession;

  beforeAll(async () => {
    driver = await Driver.start();
    host = await driver.launch();
    await host.run(`
      window.__routeEvents = { all: [], early: [] };
      window.__hushwave.host.listen('route-progress', (p) => window.__routeEvents.all.push(p));
      window.__unlistenEarly = window.__hushwave.host.listen('route-progress', (p) => window.__routeEvents.early.push(p));
    `);
  });
  afterAll(async () => {
    await host?.close();
    await driver?.stop();
  });

  it("answers a POSTed body from the test route and streams its progress as host events", async () => {
    const body = Array.from({ length: 1000 }, (_, i) => i % 251);
    const answer = await host.run<RouteAnswer>(POST, "/_host/echo?requestId=e2e-1", body);
    expect(answer.status).toBe(200);
    expect(answer.type).toBe("application/octet-stream");
    expect(answer.bytes).toEqual([...body].reverse());
    const events = await host.waitFor<{ requestId: string; route: string; progress: number }[]>(
      "const e = window.__routeEvents.all.filter((p) => p.requestId === 'e2e-1'); return e.length === 4 && e;",
    );
    expect(events).toEqual(
      [0.25, 0.5, 0.75, 1].map((progress) => ({ requestId: "e2e-1", route: "echo", progress })),
    );
  });

  it("stops handing events to a listener once it unlistens", async () => {
    await host.run("window.__unlistenEarly();");
    await host.run<RouteAnswer>(POST, "/_host/echo?requestId=e2e-2", [1, 2, 3]);
    await host.waitFor(
      "return window.__routeEvents.all.filter((p) => p.requestId === 'e2e-2').length === 4;",
    );
    const early = await host.run<string[]>(
      "return window.__routeEvents.early.map((p) => p.requestId);",
    );
    expect(early).toEqual(["e2e-1", "e2e-1", "e2e-1", "e2e-1"]);
  });

  it("refuses unknown routes, other methods and oversized bodies with a clear text", async () => {
    const cases: { path: string; body: number[]; method?: string; status: number; text: string }[] =
      [
        { path: "/_host/nope", body: [1], status: 404, text: "Unknown host route: nope" },
        {
          path: "/_host/echo",
          body: [],
          method: "GET",
          status: 405,
          text: "Host route echo only answers POST, not GET",
        },
        {
          path: "/_host/echo",
          body: new Array(64 * 1024 + 1).fill(7),
          status: 413,
          text: "Host route echo takes at most 65536 bytes",
        },
      ];
    for (const c of cases) {
      const answer = await host.run<RouteAnswer>(POST, c.path, c.body, c.method);
      expect({ status: answer.status, text: answer.text }).toEqual({
        status: c.status,
        text: c.text,
      });
    }
    // The largest body the route takes still goes through whole.
    const largest = new Array(64 * 1024).fill(0).map((_, i) => i % 256);
    const answer = await host.run<RouteAnswer>(POST, "/_host/echo", largest);
    expect(answer.status).toBe(200);
    expect(answer.bytes.length).toBe(largest.length);
    expect(answer.bytes[0]).toBe(largest[largest.length - 1]);
  });
});
