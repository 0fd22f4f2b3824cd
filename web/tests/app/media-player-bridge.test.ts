import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  type MediaPlayerBridgeGenerator,
  type MediaPlayerBridgePlayer,
  mediaPlayerState,
  startMediaPlayerBridge,
} from "../../src/app/controllers/media-player-bridge";
import type { Station } from "../../src/catalog/types";
import type { MediaPlayerAction, MediaPlayerState } from "../../src/host/media";
import { initialPlayerState, type PlayerState } from "../../src/player/player-state";
import { createPlayerStore } from "../../src/player/player-store";

const station = (id: string, genre: string, source: Station["source"] = "builtin"): Station => ({
  id,
  name: id.toUpperCase(),
  genre,
  streamUrl: `https://example.test/${id}`,
  source,
});
const A = station("a", "lo-fi-hip-hop");
const B = station("b", "ambient");
const C = station("c", "synthwave");
const MINE = station("custom-1", "custom", "custom");

const state = (fields: Partial<PlayerState>): PlayerState => ({
  ...initialPlayerState(),
  ...fields,
});

const SESSION = {
  title: "Night Drive",
  artist: "Tone Band",
  album: null,
  artwork: null,
  duration: 0,
  position: 0,
  playing: false,
  appName: "mpv",
  lastUpdatedAt: 1,
};

describe("the desktop's view of the player", () => {
  it.each<[string, PlayerState, Station | null, number, Partial<MediaPlayerState>]>([
    [
      "nothing played yet",
      state({}),
      null,
      3,
      {
        playbackStatus: "Stopped",
        title: "Hushwave",
        artist: "Hushwave",
        canPlay: true,
        canPause: false,
        canGoNext: true,
      },
    ],
    [
      "a station playing shows its name and genre",
      state({ status: "playing", currentStationId: "b", volume: 0.4 }),
      B,
      3,
      {
        playbackStatus: "Playing",
        title: "B",
        artist: "Ambient / Study",
        volume: 0.4,
        canPause: true,
      },
    ],
    [
      "a station still loading counts as playing",
      state({ status: "loading", currentStationId: "a" }),
      A,
      3,
      { playbackStatus: "Playing", canPause: true },
    ],
    [
      "paused",
      state({ status: "paused", currentStationId: "a" }),
      A,
      3,
      { playbackStatus: "Paused", canPause: false, canPlay: true },
    ],
    [
      "a failed station is stopped",
      state({ status: "error", currentStationId: "a" }),
      A,
      3,
      { playbackStatus: "Stopped" },
    ],
    [
      "a custom station has no genre to show",
      state({ status: "playing", currentStationId: "custom-1" }),
      MINE,
      3,
      { title: "CUSTOM-1", artist: "Hushwave" },
    ],
    [
      "no stations: nowhere to go",
      state({}),
      null,
      0,
      { canGoNext: false, canGoPrevious: false, canPlay: false },
    ],
    [
      "capture without a session names the source",
      state({ systemCaptureActive: true, systemCaptureTargetName: "mpv", status: "idle" }),
      null,
      3,
      { playbackStatus: "Playing", title: "mpv", artist: "Hushwave", canPause: true },
    ],
    [
      "capture with a paused session shows its track",
      state({ systemCaptureActive: true, mediaSession: SESSION }),
      null,
      0,
      { playbackStatus: "Paused", title: "Night Drive", artist: "Tone Band", canGoNext: true },
    ],
  ])("%s", (_name, player, current, count, expected) => {
    expect(mediaPlayerState(player, current, count)).toMatchObject(expected);
  });
});

function fakePlayer(initial: Partial<PlayerState> = {}) {
  const store = createPlayerStore(state(initial));
  const calls: string[] = [];
  const player: MediaPlayerBridgePlayer = {
    getState: store.getState,
    subscribe: store.subscribe,
    pause: () => calls.push("pause"),
    resume: async () => {
      calls.push("resume");
    },
    stop: () => calls.push("stop"),
    setVolume: (volume) => {
      calls.push(`volume ${volume}`);
      store.patch({ volume });
    },
    stopSystemCapture: async () => {
      calls.push("stop capture");
    },
    mediaPlayPause: async () => {
      calls.push("media play-pause");
    },
    mediaNext: async () => {
      calls.push("media next");
    },
    mediaPrevious: async () => {
      calls.push("media previous");
      throw new Error("Media command 'previous' failed — no active media session");
    },
  };
  return { store, player, calls };
}

/** Generated music that plays until stopped; each call is logged beside the player's. */
function fakeGenerator(calls: string[]) {
  let playing = true;
  let changed = () => {};
  const generator: MediaPlayerBridgeGenerator = {
    nowPlaying: () => (playing ? { title: "Tokyo Rain", artist: "Chillhop" } : null),
    subscribe: (listener) => {
      changed = listener;
      return () => {};
    },
    stop: () => {
      calls.push("gen stop");
      playing = false;
      changed();
    },
    next: async () => void calls.push("gen next"),
    previous: async () => void calls.push("gen previous"),
  };
  return generator;
}

async function bridge(initial: Partial<PlayerState> = {}, withGenerator = false) {
  const made = fakePlayer(initial);
  let act: (action: MediaPlayerAction) => void = () => {};
  const published: MediaPlayerState[] = [];
  const dispose = startMediaPlayerBridge({
    player: made.player,
    generator: withGenerator ? fakeGenerator(made.calls) : undefined,
    stations: async () => ({ catalog: [A, B, C], custom: [MINE] }),
    playStation: async (id) => {
      made.calls.push(`play ${id}`);
      made.store.patch({ currentStationId: id, status: "loading" });
    },
    start: async (onAction) => {
      act = onAction;
    },
    publish: async (shown) => {
      published.push(shown);
    },
  });
  await vi.waitFor(() => expect(published.length).toBeGreaterThan(0));
  const send = async (action: MediaPlayerAction["action"], volume: number | null = null) => {
    act({ action, volume });
    await Promise.resolve();
    await Promise.resolve();
  };
  return { ...made, published, send, dispose };
}

describe("the media player bridge", () => {
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    error = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => error.mockRestore());

  it.each<[string, Partial<PlayerState>, MediaPlayerAction["action"], string[]]>([
    ["next goes down the list", { currentStationId: "a", status: "playing" }, "next", ["play b"]],
    ["next wraps around", { currentStationId: "c", status: "playing" }, "next", ["play a"]],
    ["previous wraps around", { currentStationId: "a", status: "playing" }, "previous", ["play c"]],
    [
      "play-pause pauses a station",
      { currentStationId: "a", status: "playing" },
      "playPause",
      ["pause"],
    ],
    [
      "play-pause resumes a paused one",
      { currentStationId: "a", status: "paused" },
      "playPause",
      ["resume"],
    ],
    [
      "play starts the last station again",
      { currentStationId: "b", status: "idle" },
      "play",
      ["play b"],
    ],
    ["play with nothing chosen starts the first", {}, "play", ["play a"]],
    ["stop", { currentStationId: "a", status: "playing" }, "stop", ["stop"]],
    [
      "capture: play-pause reaches the application",
      { systemCaptureActive: true },
      "playPause",
      ["media play-pause"],
    ],
    ["capture: next", { systemCaptureActive: true }, "next", ["media next"]],
    [
      "capture: a refused previous is only logged",
      { systemCaptureActive: true },
      "previous",
      ["media previous"],
    ],
    ["capture: pause while it plays", { systemCaptureActive: true }, "pause", ["media play-pause"]],
    ["capture: play while it plays does nothing", { systemCaptureActive: true }, "play", []],
    ["capture: stop ends the capture", { systemCaptureActive: true }, "stop", ["stop capture"]],
  ])("%s", async (_name, initial, action, expected) => {
    const { calls, send, dispose } = await bridge(initial);
    await send(action);
    await vi.waitFor(() => expect(calls).toEqual(expected));
    dispose();
  });

  it.each<[MediaPlayerAction["action"], string[]]>([
    ["playPause", ["gen stop"]],
    ["pause", ["gen stop"]],
    ["stop", ["gen stop"]],
    ["next", ["gen next"]],
    ["previous", ["gen previous"]],
    ["play", []],
  ])("generated music: %s", async (action, expected) => {
    const { calls, send, dispose } = await bridge({ currentStationId: "a" }, true);
    await send(action);
    await vi.waitFor(() => expect(calls).toEqual(expected));
    dispose();
  });

  it("shows generated music while it plays, and the station again once it stopped", async () => {
    const { published, send, dispose } = await bridge({ currentStationId: "a" }, true);
    expect(published.at(-1)).toMatchObject({
      title: "Tokyo Rain",
      artist: "Chillhop",
      playbackStatus: "Playing",
      canPause: true,
    });
    await send("stop");
    expect(published.at(-1)).toMatchObject({ title: "A", playbackStatus: "Stopped" });
    dispose();
  });

  it("takes the desktop's volume and shows every change once", async () => {
    const { calls, published, send, store, dispose } = await bridge({
      currentStationId: "a",
      status: "playing",
    });
    expect(published).toEqual([expect.objectContaining({ title: "A", playbackStatus: "Playing" })]);
    await send("setVolume", 0.5);
    expect(calls).toEqual(["volume 0.5"]);
    expect(published.at(-1)?.volume).toBe(0.5);
    // A change the desktop cannot see is not sent again.
    store.patch({ systemCaptureUnderruns: 3 });
    expect(published).toHaveLength(2);
    store.patch({ currentStationId: "c", status: "paused" });
    expect(published.at(-1)).toMatchObject({
      title: "C",
      artist: "Synthwave",
      playbackStatus: "Paused",
    });
    dispose();
    store.patch({ status: "playing" });
    expect(published).toHaveLength(3);
  });
});
