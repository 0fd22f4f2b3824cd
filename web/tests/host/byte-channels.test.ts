import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../../src/host/fake-host";
import { createWebKitHost } from "../../src/host/webkit-host";

const bytesOf = (values: number[]) => new Uint8Array(new Float32Array(values).buffer);

/** A page whose fetch answers the byte stream with `response`, recording what it was asked. */
function pageWith(response: () => Response) {
  const asked: { url: string; signal: AbortSignal | null | undefined }[] = [];
  const fakeWindow = {
    webkit: { messageHandlers: { ipc: { postMessage: async () => "null" } } },
    fetch: async (url: string, init?: RequestInit) => {
      asked.push({ url, signal: init?.signal });
      return response();
    },
  } as unknown as Window;
  const host = createWebKitHost(fakeWindow);
  if (!host) throw new Error("no webkit host");
  return { host, asked };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("byte channels", () => {
  it("webkit host streams the channel's bytes as whole stereo frames until the channel is closed", async () => {
    let push: (chunk: Uint8Array) => void = () => {};
    const body = new ReadableStream<Uint8Array>({
      start: (controller) => {
        push = (chunk) => controller.enqueue(chunk);
      },
    });
    const { host, asked } = pageWith(() => new Response(body));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const got: number[][] = [];
    const channel = host.createChannel<ArrayBuffer>(
      (frames) => got.push([...new Float32Array(frames)]),
      {
        bytes: true,
      },
    );
    // Asked for at once, before any command could use the channel.
    expect(asked.map((a) => a.url)).toEqual([
      `hushwave://app/_host/channel-bytes?id=${channel.id}`,
    ]);

    const sent = bytesOf([0.5, -0.5, 0.25, -0.25, 1, -1]);
    push(sent.slice(0, 6)); // ends inside the first frame's second sample
    push(sent.slice(6, 20));
    push(sent.slice(20));
    await vi.waitFor(() => expect(got.flat()).toEqual([0.5, -0.5, 0.25, -0.25, 1, -1]));
    expect(got).toEqual([
      [0.5, -0.5, 0.25, -0.25],
      [1, -1],
    ]);

    channel.close();
    expect(asked[0]?.signal?.aborted).toBe(true);
    push(bytesOf([9, 9]));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(got.length).toBe(2);
    expect(errors).not.toHaveBeenCalled();
  });

  it("webkit host logs a stream the host refuses, with its text", async () => {
    const { host } = pageWith(
      () => new Response("Could not open a byte stream: Too many open files", { status: 503 }),
    );
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const channel = host.createChannel(() => {}, { bytes: true });
    await vi.waitFor(() =>
      expect(errors).toHaveBeenCalledWith(
        `[host] byte stream of channel ${channel.id} failed:`,
        new Error("HTTP 503: Could not open a byte stream: Too many open files"),
      ),
    );
  });

  it("fake host reassembles emitted bytes the same way and stops at close", () => {
    const host = new FakeHost();
    const got: number[][] = [];
    const plain = host.createChannel(() => {});
    const channel = host.createChannel<ArrayBuffer>(
      (frames) => got.push([...new Float32Array(frames)]),
      {
        bytes: true,
      },
    );
    const sent = bytesOf([0.5, -0.5, 0.25, -0.25]);
    expect(host.emitBytes(channel.id, sent.slice(0, 3))).toBe(true);
    expect(host.emitBytes(channel.id, sent.slice(3))).toBe(true);
    expect(got).toEqual([[0.5, -0.5, 0.25, -0.25]]);
    expect(host.emitBytes(plain.id, sent)).toBe(false);
    channel.close();
    expect(host.emitBytes(channel.id, sent)).toBe(false);
    expect(got.length).toBe(1);
  });
});
