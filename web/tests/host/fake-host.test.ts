import { describe, expect, it } from "vitest";
import { FakeHost } from "../../src/host/fake-host";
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
