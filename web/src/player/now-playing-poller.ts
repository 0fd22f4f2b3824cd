import type { NowPlaying } from "../host/media";
import { matchesCaptureTarget } from "./now-playing-match";
import type { MediaSession } from "./player-state";
import type { PlayerStore } from "./player-store";

export const NOW_PLAYING_POLL_MS = 1000;
/** A steadily playing track drifts a little between reports; only a larger jump is news. */
export const POSITION_TOLERANCE_S = 0.5;

export interface NowPlayingPollerDeps {
  store: PlayerStore;
  engine: { setSourceActive(active: boolean): void };
  fetchNowPlaying(bundleId: string | null): Promise<NowPlaying>;
  /** Milliseconds since the epoch; Date.now by default. */
  now?: () => number;
}

interface ArtworkMemory {
  title: string | null;
  artist: string | null;
  artwork: string | null;
}

const EMPTY_MEMORY: ArtworkMemory = { title: null, artist: null, artwork: null };

const text = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : null;

const seconds = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

/**
 * Artwork seen once for a track stays until the track changes: the host may report it a poll
 * late, or leave it out of a single poll.
 */
export function rememberArtwork(
  memory: ArtworkMemory,
  title: string | null,
  artist: string | null,
  reported: string | null,
): { artwork: string | null; memory: ArtworkMemory } {
  const newTrack = title !== memory.title || artist !== memory.artist;
  if (newTrack) return { artwork: reported, memory: { title, artist, artwork: reported } };
  if (reported && !memory.artwork) {
    return { artwork: reported, memory: { ...memory, artwork: reported } };
  }
  return { artwork: memory.artwork, memory };
}

/** Asks the host once a second, while capturing, what the captured source plays. */
export function createNowPlayingPoller(deps: NowPlayingPollerDeps) {
  const { store, engine } = deps;
  const now = deps.now ?? Date.now;
  let published: MediaSession | null = null;
  let memory: ArtworkMemory = EMPTY_MEMORY;
  let interval: ReturnType<typeof setInterval> | null = null;

  function stop(): void {
    if (interval !== null) clearInterval(interval);
    interval = null;
  }

  function unpublish(): void {
    if (!published) return;
    published = null;
    engine.setSourceActive(false);
    store.patch({ mediaSession: null });
  }

  function take(record: NowPlaying): void {
    const state = store.getState();
    const title = text(record.title);
    const artist = text(record.artist);
    if (!matchesCaptureTarget(state, record) || (title === null && artist === null)) {
      unpublish();
      return;
    }
    const remembered = rememberArtwork(memory, title, artist, text(record.artworkBase64));
    memory = remembered.memory;
    const position = seconds(record.elapsedTime);
    const playing = record.playing === true;
    const album = text(record.album);
    const duration = seconds(record.duration);
    const last = published;
    const jumped = !last || Math.abs(position - last.position) > POSITION_TOLERANCE_S;
    const playingChanged = !last || playing !== last.playing;
    const changed =
      !last ||
      title !== last.title ||
      artist !== last.artist ||
      album !== last.album ||
      duration !== last.duration ||
      remembered.artwork !== last.artwork;
    if (!changed && !playingChanged && !jumped) return;
    published = {
      title,
      artist,
      album,
      artwork: remembered.artwork,
      duration,
      position,
      playing,
      appName: text(record.appName),
      lastUpdatedAt: now(),
    };
    if (playingChanged) engine.setSourceActive(playing);
    store.patch({ mediaSession: published });
  }

  async function tick(): Promise<void> {
    const state = store.getState();
    if (!state.systemCaptureActive) {
      stop();
      return;
    }
    let record: NowPlaying;
    try {
      record = await deps.fetchNowPlaying(state.systemCaptureTargetBundleId);
    } catch {
      // The next tick asks again.
      return;
    }
    if (typeof record !== "object" || record === null) return;
    take(record);
  }

  return {
    start(): void {
      stop();
      published = null;
      memory = EMPTY_MEMORY;
      interval = setInterval(() => void tick(), NOW_PLAYING_POLL_MS);
    },
    stop,
  };
}

export type NowPlayingPoller = ReturnType<typeof createNowPlayingPoller>;
