import { describe, expect, it, vi } from "vitest";
import { FakeHost } from "../../src/host/fake-host";
import type { Host } from "../../src/host/types";
import { createWebKitHost } from "../../src/host/webkit-host";

describe("host bridge clients", () => {
  it("fake host answers commands, rejects with the error text and delivers channel messages in order", async () => {
    const host = new FakeHost({
      echo: (args) => args,
      fail: () => {
        throw new Error("Capture is already running");
      },
    });
    const seen: number[] = [];
    const channel = host.createChannel<number>((n) => seen.push(n));
    expect(await host.invoke("echo", { channel, targetId: "system" })).toEqual({
      channel: { $channel: channel.id },
      targetId: "system",
    });
    await expect(host.invoke("fail")).rejects.toThrow("Capture is already running");
    await expect(host.invoke("nope")).rejects.toThrow("Unknown command: nope");
    host.emit(channel.id, 1);
    host.emit(channel.id, 2);
    expect(seen).toEqual([1, 2]);
  });

  it("webkit host sends {cmd,args}, parses the JSON reply and turns a rejection into an Error", async () => {
    const posted: unknown[] = [];
    const fakeWindow = {
      webkit: {
        messageHandlers: {
          ipc: {
            postMessage: async (message: { cmd: string; args: unknown }) => {
              posted.push(message);
              if (message.cmd === "bad") throw "Unknown command: bad";
              return JSON.stringify({ ok: true });
            },
          },
        },
      },
    } as unknown as Window;
    const host = createWebKitHost(fakeWindow);
    expect(host).not.toBeNull();
    const channel = host!.createChannel<string>();
    const got: string[] = [];
    channel.onmessage = (m) => got.push(m);
    expect(await host!.invoke("get", { channel, missing: undefined })).toEqual({ ok: true });
    expect(posted[0]).toEqual({ cmd: "get", args: { channel: { $channel: channel.id } } });
    await expect(host!.invoke("bad")).rejects.toThrow("Unknown command: bad");
    fakeWindow.__hushwaveChannel?.(channel.id, "hello");
    expect(got).toEqual(["hello"]);
  });
});

describe("host events", () => {
  type Emit = (event: string, payload: unknown) => void;
  const progress = (requestId: string, value: number) => ({
    requestId,
    route: "echo",
    progress: value,
  });

  function webkitHost(): { host: Host; emit: Emit } {
    const fakeWindow = {
      webkit: { messageHandlers: { ipc: { postMessage: async () => "null" } } },
    } as unknown as Window;
    const host = createWebKitHost(fakeWindow);
    if (!host) throw new Error("no webkit host");
    // As the host's script does: window.__hushwaveEvent(name, payload).
    return { host, emit: (event, payload) => fakeWindow.__hushwaveEvent?.(event, payload) };
  }

  function fakeHost(): { host: Host; emit: Emit } {
    const host = new FakeHost();
    return {
      host,
      emit: (event, payload) => host.emitEvent(event as "route-progress", payload as never),
    };
  }

  for (const [kind, make] of [
    ["webkit", webkitHost],
    ["fake", fakeHost],
  ] as const) {
    it(`${kind} host hands each event to its listeners in order until they unlisten`, () => {
      const { host, emit } = make();
      const first: number[] = [];
      const second: string[] = [];
      const unlistenFirst = host.listen("route-progress", (p) => first.push(p.progress));
      host.listen("route-progress", (p) => second.push(p.requestId));
      emit("route-progress", progress("a", 0.25));
      emit("some-other-event", { requestId: "x" });
      emit("route-progress", progress("b", 0.5));
      unlistenFirst();
      unlistenFirst();
      emit("route-progress", progress("c", 1));
      expect(first).toEqual([0.25, 0.5]);
      expect(second).toEqual(["a", "b", "c"]);
    });

    it(`${kind} host keeps delivering past a listener that throws or unlistens another`, () => {
      const { host, emit } = make();
      const seen: string[] = [];
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      let unlistenLast = () => {};
      host.listen("route-progress", () => {
        throw new Error("listener bug");
      });
      host.listen("route-progress", (p) => {
        seen.push(`second ${p.requestId}`);
        unlistenLast();
      });
      unlistenLast = host.listen("route-progress", (p) => seen.push(`last ${p.requestId}`));
      emit("route-progress", progress("a", 1));
      expect(seen).toEqual(["second a"]);
      expect(errors).toHaveBeenCalledWith(
        "[host] listener of route-progress failed:",
        expect.any(Error),
      );
      errors.mockRestore();
    });
  }
});

describe("binary routes", () => {
  const REFUSAL = "Native output playback is not running.";

  it("webkit host POSTs exactly the view's bytes to the route and rejects with the host's text", async () => {
    const sent: { url: string; method: string | undefined; body: number[] }[] = [];
    const fakeWindow = {
      webkit: { messageHandlers: { ipc: { postMessage: async () => "null" } } },
      fetch: async (url: string, init: RequestInit) => {
        const body = [...new Uint8Array(await new Response(init.body).arrayBuffer())];
        sent.push({ url, method: init.method, body });
        if (url.includes("/refuse")) return new Response(REFUSAL, { status: 400 });
        return new Response(new Uint8Array(body).reverse());
      },
    } as unknown as Window;
    const host = createWebKitHost(fakeWindow);
    if (!host) throw new Error("no webkit host");
    const shared = new Float32Array(new SharedArrayBuffer(8));
    shared.set([0.5, -0.5]);
    const cases: [string, ArrayBufferView | ArrayBuffer][] = [
      ["a view with an offset", new Float32Array([0.5, -0.5]).subarray(1)],
      ["shared memory", new Float32Array(shared.buffer, 4, 1)],
      ["a plain buffer", new Float32Array([-0.5]).buffer],
    ];
    for (const [label, body] of cases) {
      sent.length = 0;
      const answer = await host.postBytes("echo", body);
      expect(sent, label).toEqual([
        { url: "hushwave://app/_host/echo?answerParts=1", method: "POST", body: [0, 0, 0, 0xbf] },
      ]);
      expect([...new Uint8Array(answer)], label).toEqual([0xbf, 0, 0, 0]);
    }
    await expect(host.postBytes("refuse", new Uint8Array(1))).rejects.toThrow(REFUSAL);
  });

  it("fake host hands a route a copy of the bytes and rejects with the route's or the host's text", async () => {
    const host = new FakeHost()
      .onBytes("reverse", (body) => body.slice().reverse())
      .onBytes("refuse", () => {
        throw new Error(REFUSAL);
      });
    const block = new Uint8Array([1, 2, 3]);
    const answer = host.postBytes("reverse", block);
    block[0] = 9;
    expect([...new Uint8Array(await answer)]).toEqual([3, 2, 1]);
    expect(host.posts).toEqual([{ route: "reverse", body: new Uint8Array([1, 2, 3]) }]);
    await expect(host.postBytes("refuse", block)).rejects.toThrow(REFUSAL);
    await expect(host.postBytes("nope", block)).rejects.toThrow("Unknown host route: nope");
  });
});
