import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NowPlaying } from "../../src/host/media";
import { createNowPlayingPoller } from "../../src/player/now-playing-poller";
import type { MediaSession } from "../../src/player/player-state";
import { createPlayerStore } from "../../src/player/player-store";

const ART_A = "data:image/png;base64,QQ==";
const ART_B = "data:image/png;base64,Qg==";

const track = (fields: Partial<NowPlaying> = {}): NowPlaying => ({
  title: "Song",
  artist: "Band",
  album: null,
  artworkBase64: null,
  duration: 200,
  elapsedTime: 10,
  playing: true,
  appProcessId: 4242,
  appBundleId: null,
  appName: "tone",
  ...fields,
});

/** A poller over a capture of pid 4242; `answers` are the host's replies, one per poll. */
function setup(answers: (NowPlaying | Error | null)[]) {
  const store = createPlayerStore();
  store.patch({
    systemCaptureActive: true,
    systemCaptureTargetId: "pid:4242",
    systemCaptureTargetBundleId: "org.example.tone",
  });
  const published: (MediaSession | null)[] = [];
  store.subscribe((state) => published.push(state.mediaSession));
  const engine = { setSourceActive: vi.fn() };
  const queue = [...answers];
  const fetchNowPlaying = vi.fn(async (_bundleId: string | null) => {
    const next = queue.shift();
    if (next instanceof Error) throw next;
    return next as NowPlaying;
  });
  let clock = 1_000;
  const poller = createNowPlayingPoller({ store, engine, fetchNowPlaying, now: () => clock });
  const poll = async (times = 1) => {
    for (let i = 0; i < times; i++) {
      clock += 1000;
      await vi.advanceTimersByTimeAsync(1000);
    }
  };
  return { store, published, engine, fetchNowPlaying, poller, poll };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the now-playing poller", () => {
  it("asks once a second with the target's bundle id and publishes a matching track", async () => {
    const { store, published, engine, fetchNowPlaying, poller, poll } = setup([
      track({ album: "LP", artworkBase64: ART_A }),
    ]);
    poller.start();
    await vi.advanceTimersByTimeAsync(999);
    expect(fetchNowPlaying).not.toHaveBeenCalled();
    await poll();
    expect(fetchNowPlaying).toHaveBeenCalledWith("org.example.tone");
    expect(published).toHaveLength(1);
    expect(store.getState().mediaSession).toEqual({
      title: "Song",
      artist: "Band",
      album: "LP",
      artwork: ART_A,
      duration: 200,
      position: 10,
      playing: true,
      appName: "tone",
      lastUpdatedAt: 2_000,
    });
    expect(engine.setSourceActive).toHaveBeenLastCalledWith(true);
    poller.stop();
  });

  it.each<[string, (string | null)[][], (string | null)[]]>([
    // Each poll: [title, artwork reported]; expected: the artwork published after each poll.
    [
      "artwork a poll late is picked up",
      [
        ["A", null],
        ["A", ART_A],
      ],
      [null, ART_A],
    ],
    [
      "artwork missing for one poll stays",
      [
        ["A", ART_A],
        ["A", null],
      ],
      [ART_A, ART_A],
    ],
    [
      "a new track forgets the old artwork",
      [
        ["A", ART_A],
        ["B", null],
      ],
      [ART_A, null],
    ],
    [
      "a new track takes its own artwork",
      [
        ["A", ART_A],
        ["B", ART_B],
      ],
      [ART_A, ART_B],
    ],
    [
      "the first artwork of a track wins",
      [
        ["A", ART_A],
        ["A", ART_B],
      ],
      [ART_A, ART_A],
    ],
  ])("artwork memory: %s", async (_name, polls, expected) => {
    const { store, poller, poll } = setup(
      polls.map(([title, art]) => track({ title, artworkBase64: art })),
    );
    poller.start();
    const seen: (string | null)[] = [];
    for (const _ of polls) {
      await poll();
      seen.push(store.getState().mediaSession?.artwork ?? null);
    }
    expect(seen).toEqual(expected);
    poller.stop();
  });

  it("republishes a steady track only when its position jumps, and a pause at once", async () => {
    const { published, engine, poller, poll } = setup([
      track({ elapsedTime: 10 }),
      track({ elapsedTime: 10.5 }),
      track({ elapsedTime: 10.4 }),
      track({ elapsedTime: 10.6 }),
      track({ elapsedTime: 10.6, playing: false }),
    ]);
    poller.start();
    await poll(3);
    expect(published.map((s) => s?.position)).toEqual([10]);
    await poll();
    expect(published.map((s) => s?.position)).toEqual([10, 10.6]);
    await poll();
    expect(published).toHaveLength(3);
    expect(published.at(-1)?.playing).toBe(false);
    expect(engine.setSourceActive.mock.calls).toEqual([[true], [false]]);
    poller.stop();
  });

  it.each<[string, NowPlaying]>([
    ["another application", track({ appProcessId: 7, appName: "other" })],
    ["no title and no artist", track({ title: null, artist: "" })],
  ])("%s clears a published session and silences the source", async (_name, next) => {
    const { store, engine, poller, poll } = setup([track(), next, next]);
    poller.start();
    await poll();
    expect(store.getState().mediaSession).not.toBeNull();
    const notified = vi.fn();
    store.subscribe(notified);
    await poll(2);
    expect(store.getState().mediaSession).toBeNull();
    expect(engine.setSourceActive).toHaveBeenLastCalledWith(false);
    // Cleared once: a second non-matching poll has nothing left to clear.
    expect(notified).toHaveBeenCalledTimes(1);
    poller.stop();
  });

  it("swallows a failed or unusable answer and keeps asking", async () => {
    const { store, fetchNowPlaying, poller, poll } = setup([
      new Error("org.freedesktop.DBus.Error.NoReply"),
      null,
      track(),
    ]);
    poller.start();
    await poll(3);
    expect(fetchNowPlaying).toHaveBeenCalledTimes(3);
    expect(store.getState().mediaSession?.title).toBe("Song");
    poller.stop();
  });

  it("stops by itself once capture has stopped, leaving mediaSession to its callers", async () => {
    const { store, fetchNowPlaying, poller, poll } = setup([track()]);
    poller.start();
    await poll();
    store.patch({ systemCaptureActive: false });
    await poll(2);
    expect(fetchNowPlaying).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
    expect(store.getState().mediaSession?.title).toBe("Song");
  });

  it("a restart forgets the published session and the artwork", async () => {
    const { store, poller, poll } = setup([
      track({ artworkBase64: ART_A }),
      track({ artworkBase64: null }),
    ]);
    poller.start();
    await poll();
    poller.start();
    expect(vi.getTimerCount()).toBe(1);
    await poll();
    // The same track again, but remembered artwork did not survive the restart.
    expect(store.getState().mediaSession?.artwork).toBeNull();
    poller.stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});
