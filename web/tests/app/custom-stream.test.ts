import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  INVALID_URL,
  STREAM_FAILED,
  STREAM_TIMED_OUT,
  STREAM_WORKS,
  streamAddressError,
  WEB_PLAYER_DOMAINS,
  WRONG_SCHEME,
} from "../../src/app/model/custom-stream";
import { createStreamTester, type TestElement } from "../../src/app/model/stream-test";

describe("stream address check", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["not a url", INVALID_URL],
    ["stream.example.com/live.mp3", INVALID_URL],
    ["ftp://radio.example.com/live.mp3", WRONG_SCHEME],
    ["file:///home/me/song.mp3", WRONG_SCHEME],
    ["javascript:alert(1)", WRONG_SCHEME],
    ["https://radio.example.com/live.mp3", null],
    ["http://127.0.0.1:8000/stream", null],
  ])("%j → %s", (address, message) => {
    expect(streamAddressError(address)).toBe(message);
  });

  it.each([
    ["https://www.youtube.com/watch?v=x", "youtube.com"],
    ["https://music.youtube.com/playlist", "youtube.com"],
    ["https://youtu.be/abc", "youtu.be"],
    ["https://open.spotify.com/track/1", "spotify.com"],
    ["https://soundcloud.com/artist/song", "soundcloud.com"],
    ["https://artist.bandcamp.com/album/a", "bandcamp.com"],
  ])("%s is a web player (%s)", (address, domain) => {
    expect(WEB_PLAYER_DOMAINS).toContain(domain);
    expect(streamAddressError(address)).toBe(
      `${domain} links are not supported. Use a directly playable streaming audio URL.`,
    );
  });
});

class FakeTestElement extends EventTarget implements TestElement {
  src = "";
  volume = 1;
  paused = true;
  async play(): Promise<void> {
    this.paused = false;
  }
  pause(): void {
    this.paused = true;
  }
  load(): void {}
  removeAttribute(name: string): void {
    if (name === "src") this.src = "";
  }
  fire(type: string): void {
    this.dispatchEvent(new Event(type));
  }
}

describe("stream test", () => {
  let elements: FakeTestElement[];
  let tester: ReturnType<typeof createStreamTester>;
  beforeEach(() => {
    vi.useFakeTimers();
    elements = [];
    tester = createStreamTester(() => {
      const el = new FakeTestElement();
      elements.push(el);
      return el;
    });
  });
  afterEach(() => vi.useRealTimers());

  it("succeeds on the first playing event at volume 0.3, pauses 2 s later, ignores a later error", () => {
    const results: unknown[] = [];
    tester.start("http://127.0.0.1/a", (r) => results.push(r));
    const el = elements[0]!;
    expect(el.volume).toBe(0.3);
    expect(el.src).toBe("http://127.0.0.1/a");
    el.fire("playing");
    el.fire("error");
    expect(results).toEqual([{ ok: true, message: STREAM_WORKS }]);
    vi.advanceTimersByTime(1999);
    expect(el.paused).toBe(false);
    vi.advanceTimersByTime(1);
    expect(el.paused).toBe(true);
    vi.advanceTimersByTime(10_000);
    expect(results).toHaveLength(1);
  });

  it("fails on an error and releases the element", () => {
    const results: unknown[] = [];
    tester.start("http://127.0.0.1/a", (r) => results.push(r));
    elements[0]!.fire("error");
    expect(results).toEqual([{ ok: false, message: STREAM_FAILED }]);
    expect(elements[0]!.src).toBe("");
  });

  it("times out after 8 s without either event", () => {
    const results: unknown[] = [];
    tester.start("http://127.0.0.1/a", (r) => results.push(r));
    vi.advanceTimersByTime(7999);
    expect(results).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(results).toEqual([{ ok: false, message: STREAM_TIMED_OUT }]);
    expect(elements[0]!.src).toBe("");
  });

  it("a new test stops the earlier one, whose events no longer count", () => {
    const results: unknown[] = [];
    tester.start("http://127.0.0.1/a", (r) => results.push(["a", r]));
    tester.start("http://127.0.0.1/b", (r) => results.push(["b", r]));
    expect(elements[0]!.src).toBe("");
    elements[0]!.fire("playing");
    elements[1]!.fire("playing");
    expect(results).toEqual([["b", { ok: true, message: STREAM_WORKS }]]);
    tester.release();
    expect(elements[1]!.src).toBe("");
  });
});
